// Temporary directories shared with other users: what someone else plants at
// the names of the saved settings, the preview picture or a bank file is never
// written or read through, never waited on, and never deleted; bank files are
// private to the user.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "common/headless_scan.h"

using namespace vantu::testing;

namespace {

const char* const SETTINGS_NAME = "~VNTUNDO.TMP";
const char* const PREVIEW_NAME = "~VNTIMAG.frm";
const char* const FIRST_BANK_NAME = "~VNT000).TMP";

// Saved settings that would give a 100 x 100 picture if they were read.
const char* const PLANTED_SETTINGS =
    "[PROG_NAME] Vantu.exe version0.32\nreso\t4000,4000\nsize\t100,100\npos\t0,0\nlen\t1600,1600\n";

std::string tail_of(const std::string& s) { return s.substr(s.size() > 200 ? s.size() - 200 : 0); }

bool is_link(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The size of the BMP a first run with the default frame writes.
std::size_t default_picture_size()
{
    ScanRunDir d;
    ProgramResult r = run_program(d.run({"-sb", d.output_word()}, "WAIT:642 RET"));
    return r.status == 0 ? d.outputs()["scan.BMP"].size() : 0;
}

} // namespace

// A link at the settings file or the preview file: the run goes on as a first
// run would (defaults, a trial read), says that the settings were not saved,
// and the file the link points to is neither read nor changed.
TEST(SharedTmp, LinksAtTheSettingsAndPreviewFilesAreNotFollowed)
{
    const std::size_t expected_size = default_picture_size();
    ASSERT_GT(expected_size, 0u);
    for (const char* name : {SETTINGS_NAME, PREVIEW_NAME}) {
        SCOPED_TRACE(name);
        ScanRunDir d;
        const std::string victim = d / "victim";
        const std::string planted = std::string(name) == SETTINGS_NAME ? PLANTED_SETTINGS : std::string(128000, '\x0F');
        std::ofstream(victim, std::ios::binary) << planted;
        const std::string link = d.tmp() + "/" + name;
        ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);

        ProgramResult r = run_program(d.run({"-sb", d.output_word()}, "WAIT:642 RET"));
        EXPECT_EQ(r.status, 0) << tail_of(r.err);
        EXPECT_EQ(file_bytes(victim), planted) << "written through the link";
        EXPECT_TRUE(is_link(link)) << "the planted link was replaced or removed";
        // Not read through either: the default frame was scanned after a trial read.
        EXPECT_EQ(d.outputs()["scan.BMP"].size(), expected_size);
        EXPECT_EQ(r.err.find("試し読みしますか"), std::string::npos);
        if (std::string(name) == SETTINGS_NAME)
            EXPECT_NE(r.err.find("初期値保存ファイルが書き込めませんでした."), std::string::npos);
    }
}

// A link (to a file, or dangling) at the name of the first bank is no bank a
// dead run left (those are regular files, and only they are removed when the
// run takes the directory): the bank cannot be created, the run ends as the
// bank layer says, and neither the link nor its target is touched.
TEST(SharedTmp, LinkAtABankNameStopsThePlanAndStays)
{
    for (bool dangling : {false, true}) {
        SCOPED_TRACE(dangling ? "dangling link" : "link to a file");
        ScanRunDir d;
        const std::string victim = d / "victim";
        if (!dangling)
            std::ofstream(victim) << "someone else's";
        const std::string link = d.tmp() + "/" + FIRST_BANK_NAME;
        ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);

        ProgramResult r = run_program(d.run({"-sb", "-ps-", d.output_word()}, "RET"));
        EXPECT_EQ(r.status, 255);
        EXPECT_NE(r.err.find("MMハンドル No.    0 が確保できません.\n\r"), std::string::npos) << tail_of(r.err);
        EXPECT_TRUE(is_link(link)) << "a bank name this run did not create was deleted";
        if (dangling)
            EXPECT_FALSE(exists_at(victim)) << "created through the link";
        else
            EXPECT_EQ(file_bytes(victim), "someone else's");
        EXPECT_TRUE(d.outputs().empty());
    }
}

// A FIFO at the settings file and at the preview file: neither holds the run
// (opened without waiting and refused as no regular file). A watchdog opens
// the other ends after a while so that a run that waits still ends, and tells.
TEST(SharedTmp, FifosAtTheSettingsAndPreviewFilesDoNotHoldTheRun)
{
    ScanRunDir d;
    const std::string settings = d.tmp() + "/" + SETTINGS_NAME;
    const std::string preview = d.tmp() + "/" + PREVIEW_NAME;
    ASSERT_EQ(mkfifo(settings.c_str(), 0644), 0);
    ASSERT_EQ(mkfifo(preview.c_str(), 0644), 0);

    std::atomic<bool> done{false};
    std::atomic<bool> watchdog_fired{false};
    std::thread watchdog([&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        while (!done) {
            watchdog_fired = true;
            for (const std::string& fifo : {settings, preview}) {
                for (int flags : {O_WRONLY | O_NONBLOCK, O_RDONLY | O_NONBLOCK}) {
                    int fd = open(fifo.c_str(), flags);
                    if (fd >= 0)
                        close(fd);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    ProgramResult r = run_program(d.run({"-sb", d.output_word()}, "WAIT:642 RET"));
    done = true;
    watchdog.join();

    EXPECT_FALSE(watchdog_fired) << "the run waited on a FIFO";
    EXPECT_EQ(r.status, 0) << tail_of(r.err);
    EXPECT_NE(r.err.find(preview + " が見つかりません."), std::string::npos);
    EXPECT_NE(r.err.find("初期値保存ファイルが書き込めませんでした."), std::string::npos);
    EXPECT_EQ(d.outputs().count("scan.BMP"), 1u);
}

// Bank files are private (mode 0600) whatever the umask, and regular files of
// this user. The program is held in the scan passes of a whole-bed scan (at a
// progress line, on a full standard error) while they are looked at.
TEST(SharedTmp, BankFilesArePrivate)
{
    ScanRunDir d;
    d.save_whole_bed_settings();
    ProgramRun run = d.run({"-sb", "-ps-", d.output_word()}, "RET");
    run.hold_when = "を走査します.";
    std::vector<std::string> banks;
    std::vector<std::string> not_private;
    run.while_held = [&](pid_t) {
        banks = ScanRunDir::banks_in(d.tmp());
        for (const std::string& name : banks) {
            struct stat st {};
            const std::string path = d.tmp() + "/" + name;
            if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 07777) != 0600 ||
                st.st_uid != geteuid())
                not_private.push_back(name);
        }
    };
    const mode_t saved_umask = umask(0);
    ProgramResult r = run_program(run);
    umask(saved_umask);

    EXPECT_EQ(r.status, 0) << tail_of(r.err);
    EXPECT_FALSE(banks.empty()) << "no bank file while the passes ran";
    EXPECT_TRUE(not_private.empty()) << not_private.size() << " bank files not private, the first " << not_private[0];
    EXPECT_TRUE(ScanRunDir::banks_in(d.tmp()).empty());
}
