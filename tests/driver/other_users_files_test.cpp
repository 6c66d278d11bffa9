// A shared temporary directory (sticky, writable by all) where another user
// has put files at the names a run keeps there. None of them is read,
// written or removed; the run names each with its owner on one line, goes on
// where it can (saved settings and preview picture count as missing) and
// refuses at once where it cannot (the lock, a bank). The directory itself
// gets a warning line.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "common/background_program.h"
#include "common/headless_scan.h"

using namespace vantu::testing;

namespace {

constexpr const char* OTHER_USER = "vantu-test-other";

// The second user, made when missing (only root can); nullopt when there is none.
std::optional<uid_t> other_user()
{
    if (geteuid() != 0)
        return std::nullopt;
    if (getpwnam(OTHER_USER) == nullptr)
        run_command(std::string("useradd --system --no-create-home --shell /usr/sbin/nologin ") + OTHER_USER +
                    " >/dev/null 2>&1");
    const struct passwd* pw = getpwnam(OTHER_USER);
    return pw ? std::optional<uid_t>(pw->pw_uid) : std::nullopt;
}

// Saved settings that would give a 100 x 100 picture if they were read.
const char* const PLANTED_SETTINGS =
    "[PROG_NAME] Vantu.exe version0.32\nreso\t4000,4000\nsize\t100,100\npos\t0,0\nlen\t1600,1600\n";

std::string tail_of(const std::string& s) { return s.substr(s.size() > 400 ? s.size() - 400 : 0); }

} // namespace

TEST(OtherUsersFiles, AreNeverUsedAndAreNamedWithTheirOwner)
{
    const auto uid = other_user();
    if (!uid)
        GTEST_SKIP() << "another user's files: only a test run as root can make a second user and plant them";
    struct Case {
        const char* name;     // planted in the temporary directory
        std::string bytes;    // its content
        int status;           // of the run
        const char* message;  // the program message that must come
    };
    const Case cases[] = {
        {"~VNTUNDO.TMP", PLANTED_SETTINGS, 0, "初期値保存ファイルが書き込めませんでした."},
        {"~VNTIMAG.frm", std::string(128000, '\x0F'), 0, "~VNTIMAG.frm が見つかりません."},
        {"~VNTLOCK.TMP", "", 255, "テンポラリファイルのパス名が無効です."},
        {"~VNT000).TMP", "a bank of theirs", 255, "テンポラリファイルのパス名が無効です."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScanRunDir d;
        ASSERT_EQ(chmod(d.tmp().c_str(), 01777), 0);
        const std::string planted = d.tmp() + "/" + c.name;
        std::ofstream(planted, std::ios::binary) << c.bytes;
        ASSERT_EQ(chmod(planted.c_str(), 0644), 0);
        ASSERT_EQ(chown(planted.c_str(), *uid, *uid), 0);

        ProgramResult r = run_program(d.run({"-sb", d.output_word()}, "WAIT:642 RET"));
        EXPECT_EQ(r.status, c.status) << tail_of(r.err);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << tail_of(r.err);
        EXPECT_NE(r.err.find("vantu: " + planted + " belongs to " + OTHER_USER + ", another user: left alone\n"),
                  std::string::npos)
            << tail_of(r.err);
        EXPECT_NE(r.err.find("vantu: " + d.tmp() + "/: other users can write to this temporary directory"),
                  std::string::npos)
            << tail_of(r.err);
        struct stat st {};
        ASSERT_EQ(lstat(planted.c_str(), &st), 0) << "removed";
        EXPECT_EQ(st.st_uid, *uid) << "replaced";
        EXPECT_EQ(file_bytes(planted), c.bytes) << "written";
        if (c.status == 0) {
            // Not read either: the default frame was scanned, after a trial read.
            EXPECT_GT(d.outputs()["scan.BMP"].size(), 100000u);
            EXPECT_EQ(r.err.find("試し読みしますか"), std::string::npos);
        } else {
            EXPECT_EQ(r.err.find("走査します."), std::string::npos) << "refused only after a scan";
            EXPECT_TRUE(d.outputs().empty());
        }
    }
}
