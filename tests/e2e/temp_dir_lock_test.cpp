// One run per temporary directory: a second run on a directory in use is
// refused at once and leaves the first alone; what a dead run left there is
// removed by the next run, which then scans as usual.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/headless_scan.h"

using namespace vantu::testing;

namespace {

const char* const LOCK_NAME = "~VNTLOCK.TMP";

std::string tail_of(const std::string& s) { return s.substr(s.size() > 300 ? s.size() - 300 : 0); }

std::string busy_message(const std::string& dir)
{
    return "[Vantu]: テンポラリディレクトリ " + dir + " は他の Vantu が使用中です.\r\n";
}

std::string removed_message(const std::string& dir, unsigned n)
{
    return "[Vantu]: テンポラリディレクトリ " + dir + " に残っていたバンクファイル " + std::to_string(n) +
           " 個を削除しました.\r\n";
}

// The run of a ScanRunDir with the exact console bytes on standard error.
ProgramRun raw(ProgramRun run)
{
    run.env["VANTU_CONSOLE"] = "raw";
    return run;
}

// The keys of every scan here: confirm the frame. The scans are of the whole
// bed, long enough for a test to hold the run in its passes (at a progress
// line, on a full standard error).
const char* const SCAN_KEYS = "RET";

// The output of the scan run alone.
std::string scan_alone()
{
    ScanRunDir d;
    d.save_whole_bed_settings();
    ProgramResult r = run_program(raw(d.run({"-sb", "-ps-", d.output_word()}, SCAN_KEYS)));
    EXPECT_EQ(r.status, 0) << tail_of(r.err);
    return d.outputs()["scan.BMP"];
}

// Holds the lock of a directory as a live run does, for the life of the object.
class HeldByOther {
public:
    explicit HeldByOther(const std::string& dir)
        : m_fd(open((dir + "/" + LOCK_NAME).c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600))
    {
        m_ok = m_fd >= 0 && flock(m_fd, LOCK_EX | LOCK_NB) == 0;
    }
    ~HeldByOther()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    HeldByOther(const HeldByOther&) = delete;
    HeldByOther& operator=(const HeldByOther&) = delete;
    bool ok() const { return m_ok; }

private:
    int m_fd;          // the lock file
    bool m_ok = false; // locked
};

std::vector<std::string> names_in(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// A second run on the temporary directory of a run in its scan is refused in
// well under a second, reads and writes nothing there, and the first run
// ends as it would alone.
TEST(TempDirLock, SecondRunOnADirectoryInUseIsRefusedAtOnce)
{
    const std::string alone = scan_alone();
    ASSERT_FALSE(alone.empty());

    ScanRunDir d;
    d.save_whole_bed_settings();
    ProgramRun first = raw(d.run({"-sb", "-ps-", d.output_word()}, SCAN_KEYS));
    first.hold_when = "を走査します.";
    ProgramResult second;
    std::chrono::steady_clock::duration took{};
    std::vector<std::string> tmp_before, tmp_after;
    std::string settings_before, settings_after;
    first.while_held = [&](pid_t) {
        tmp_before = names_in(d.tmp());
        settings_before = file_bytes(d.tmp() + "/~VNTUNDO.TMP");
        ProgramRun run = raw(d.run({"-sb", "-ps-", d / "out/other"}, "RET"));
        const auto start = std::chrono::steady_clock::now();
        second = run_program(run);
        took = std::chrono::steady_clock::now() - start;
        tmp_after = names_in(d.tmp());
        settings_after = file_bytes(d.tmp() + "/~VNTUNDO.TMP");
    };
    ProgramResult r = run_program(first);

    EXPECT_EQ(second.status, 255);
    EXPECT_EQ(second.err, busy_message(d.tmp() + "/"));
    EXPECT_LT(took, std::chrono::seconds(1));
    const auto banks_then = std::count_if(tmp_before.begin(), tmp_before.end(), [](const std::string& n) {
        return n.size() == 12 && n.rfind("~VNT0", 0) == 0 && n.substr(7) == ").TMP";
    });
    EXPECT_GT(banks_then, 0) << "the first run was not in its scan";
    EXPECT_EQ(tmp_after, tmp_before) << "the second run changed the directory in use";
    EXPECT_EQ(settings_after, settings_before);

    EXPECT_EQ(r.status, 0) << tail_of(r.err);
    const auto outputs = d.outputs();
    ASSERT_EQ(outputs.size(), 1u) << ScanRunDir::describe(outputs);
    EXPECT_TRUE(outputs.at("scan.BMP") == alone) << "not the output of the run alone";
    EXPECT_EQ(names_in(d.tmp()), std::vector<std::string>{"~VNTUNDO.TMP"}) << "a bank or the lock file stayed";
}

// Each temporary directory of a run is locked: a busy second or third one is
// refused as the first is, naming it; one directory by two names is one lock.
TEST(TempDirLock, EveryTemporaryDirectoryIsLockedOnce)
{
    {
        ScanRunDir d;
        std::filesystem::create_directory(d / "tmp2");
        HeldByOther other(d / "tmp2");
        ASSERT_TRUE(other.ok());
        ProgramResult r = run_program(raw(d.run({"-sb", "-ps-", "-tp2" + (d / "tmp2"), d.output_word()}, "RET")));
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, busy_message(d / "tmp2/"));
        EXPECT_EQ(names_in(d / "tmp2"), std::vector<std::string>{LOCK_NAME});
        EXPECT_TRUE(names_in(d.tmp()).empty()) << "the first directory kept something";
    }
    {
        ScanRunDir d;
        ProgramResult r = run_program(
            raw(d.run({"-sb", "-ps-", "-tp2" + d.tmp() + "/./", "-tp3" + d.tmp() + "//", d.output_word()}, "RET")));
        EXPECT_EQ(r.status, 0) << tail_of(r.err);
        EXPECT_EQ(d.outputs().count("scan.BMP"), 1u);
        EXPECT_EQ(names_in(d.tmp()), std::vector<std::string>{"~VNTUNDO.TMP"});
    }
}

// A link planted at the lock file's name is not followed: the run is refused,
// naming the lock file, and neither the link nor its target changes.
TEST(TempDirLock, LinkAtTheLockFileIsRefused)
{
    ScanRunDir d;
    const std::string lock = d.tmp() + "/" + LOCK_NAME;
    std::ofstream(d / "victim") << "someone else's";
    ASSERT_EQ(symlink((d / "victim").c_str(), lock.c_str()), 0);
    ProgramResult r = run_program(raw(d.run({"-sb", "-ps-", d.output_word()}, "RET")));
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "[Vantu]: " + lock + " は,\r\n[Vantu]: テンポラリファイルのパス名が無効です.\r\n");
    EXPECT_EQ(names_in(d.tmp()), std::vector<std::string>{LOCK_NAME});
    EXPECT_EQ(file_bytes(d / "victim"), "someone else's");
}

// A run killed in its scan leaves its banks and its lock file; the next run
// takes the lock, removes the banks with one line saying so, and scans as a
// run alone does.
TEST(TempDirLock, BanksOfAKilledRunAreRemovedByTheNext)
{
    const std::string alone = scan_alone();
    ASSERT_FALSE(alone.empty());

    ScanRunDir d;
    d.save_whole_bed_settings();
    ProgramRun killed = raw(d.run({"-sb", "-ps-", d.output_word()}, SCAN_KEYS));
    killed.hold_when = "を走査します.";
    killed.while_held = [&](pid_t pid) { kill(pid, SIGKILL); };
    ProgramResult k = run_program(killed);
    ASSERT_EQ(k.status, 128 + SIGKILL);
    const std::size_t left = ScanRunDir::banks_in(d.tmp()).size();
    ASSERT_GT(left, 0u);
    ASSERT_TRUE(exists_at(d.tmp() + "/" + LOCK_NAME));
    std::filesystem::remove_all(d / "out");
    std::filesystem::create_directory(d / "out");

    ProgramResult r = run_program(raw(d.run({"-sb", "-ps-", d.output_word()}, SCAN_KEYS)));
    EXPECT_EQ(r.status, 0) << tail_of(r.err);
    EXPECT_EQ(r.err.rfind(removed_message(d.tmp() + "/", static_cast<unsigned>(left)), 0), 0u) << tail_of(r.err);
    EXPECT_TRUE(d.outputs()["scan.BMP"] == alone);
    EXPECT_EQ(names_in(d.tmp()), std::vector<std::string>{"~VNTUNDO.TMP"});
}

// Planted leftovers: only regular files with bank names go (the plan then
// finds every name free); a link at a bank name, a directory and names that
// only look alike stay. Without leftovers nothing is said.
TEST(TempDirLock, OnlyRegularFilesWithBankNamesAreRemoved)
{
    ScanRunDir d;
    const std::string tmp = d.tmp() + "/";
    for (const char* bank : {"~VNT000).TMP", "~VNT00A).TMP", "~VNT123).TMP"})
        std::ofstream(tmp + bank) << "left by a dead run";
    std::ofstream(d / "victim") << "someone else's";
    ASSERT_EQ(symlink((d / "victim").c_str(), (tmp + "~VNTFFF).TMP").c_str()), 0);
    std::filesystem::create_directory(tmp + "~VNTFFE).TMP");
    const std::vector<std::string> lookalikes{"~VNT00a).TMP", "~VNT0000).TMP", "~VNT000).tmp", "~VNT000)"};
    for (const std::string& name : lookalikes)
        std::ofstream(tmp + name) << "not a bank";

    ProgramResult r = run_program(raw(d.run({"-sb", "-ps-", d.output_word()}, "RET")));
    EXPECT_EQ(r.status, 0) << tail_of(r.err);
    EXPECT_EQ(r.err.rfind(removed_message(tmp, 3), 0), 0u) << tail_of(r.err);
    EXPECT_EQ(d.outputs().count("scan.BMP"), 1u);
    std::vector<std::string> stays{"~VNTFFE).TMP", "~VNTFFF).TMP", "~VNTUNDO.TMP"};
    stays.insert(stays.end(), lookalikes.begin(), lookalikes.end());
    std::sort(stays.begin(), stays.end());
    EXPECT_EQ(names_in(d.tmp()), stays);
    EXPECT_EQ(file_bytes(d / "victim"), "someone else's");

    ProgramResult again = run_program(raw(d.run({"-sb", "-ps-", d.output_word()}, "y RET")));
    EXPECT_EQ(again.status, 0) << tail_of(again.err);
    EXPECT_EQ(again.err.find("に残っていたバンクファイル"), std::string::npos);
}

// A state directory that someone else could write into is not used: with no
// TMP or TEMP the run is refused, naming it, and writes nothing there.
TEST(TempDirLock, StateDirectoryOpenToOthersIsRefused)
{
    ScanRunDir d;
    const std::string state = d / "state/vantu";
    std::filesystem::create_directories(state);
    chmod(state.c_str(), 0777);
    ProgramRun run = raw(d.run({"-sb", "-ps-", d.output_word()}, "RET"));
    run.env.erase("TMP");
    ProgramResult r = run_program(run);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "[Vantu]: " + state + "/ は,\r\n[Vantu]: テンポラリファイルのパス名が無効です.\r\n");
    EXPECT_TRUE(std::filesystem::is_empty(state));
}
