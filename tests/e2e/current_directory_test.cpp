// A relative output name needs the current directory. When the system cannot
// give it (a directory deeper than PATH_MAX), the name is refused as too long
// before anything happens; it never lands in "/" instead.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "common/headless_scan.h"

using namespace vantu::testing;

namespace {

// The test's current directory, moved into a chain of directories deeper than
// PATH_MAX under `base` for the life of the object; the chain is removed again.
class DeepCurrentDirectory {
public:
    explicit DeepCurrentDirectory(const std::string& base) : m_back(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (m_back < 0 || chdir(base.c_str()) != 0)
            return;
        const std::string step(200, 'd');
        for (std::size_t length = base.size(); length <= PATH_MAX; length += step.size() + 1, ++m_depth) {
            if (mkdir(step.c_str(), 0700) != 0 || chdir(step.c_str()) != 0)
                return;
        }
        char probe[PATH_MAX];
        m_ok = getcwd(probe, sizeof probe) == nullptr;
    }
    ~DeepCurrentDirectory()
    {
        const std::string step(200, 'd');
        for (; m_depth > 0; --m_depth) {
            if (chdir("..") != 0 || rmdir(step.c_str()) != 0)
                break;
        }
        if (m_back >= 0) {
            if (fchdir(m_back) != 0)
                ADD_FAILURE() << "the test's directory could not be entered again";
            close(m_back);
        }
    }
    DeepCurrentDirectory(const DeepCurrentDirectory&) = delete;
    DeepCurrentDirectory& operator=(const DeepCurrentDirectory&) = delete;
    // True when getcwd() fails there, as it should.
    bool ok() const { return m_ok; }

private:
    int m_back;       // the directory to return to
    int m_depth = 0;  // directories made below the base
    bool m_ok = false;
};

} // namespace

TEST(CurrentDirectory, DeeperThanPathMaxRefusesARelativeOutputName)
{
    ScanRunDir d;
    const std::string name = "vantu-deep-cwd-" + std::to_string(getpid());
    ProgramResult r;
    {
        DeepCurrentDirectory deep(d.path());
        ASSERT_TRUE(deep.ok()) << "getcwd() works even there";
        ProgramRun run = d.run({"-sb", "-ps-", name}, "RET");
        run.cwd.clear(); // the test's own, the deep one
        run.env["VANTU_CONSOLE"] = "raw";
        r = run_program(run);
    }
    const std::string in_root = "/" + name + ".BMP";
    const bool landed_in_root = exists_at(in_root);
    if (landed_in_root)
        std::remove(in_root.c_str());
    EXPECT_FALSE(landed_in_root) << "the picture was written into /";
    EXPECT_EQ(r.status, 255);
    const std::string refusal = "[Vantu]: パス名またはオプションが長すぎます.\r\n";
    EXPECT_TRUE(r.err.size() >= refusal.size() && r.err.compare(r.err.size() - refusal.size(), refusal.size(), refusal) == 0)
        << r.err.substr(r.err.size() > 300 ? r.err.size() - 300 : 0);
    EXPECT_EQ(r.err.find("を走査します."), std::string::npos) << "a scan before the refusal";
}
