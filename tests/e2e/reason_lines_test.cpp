// The reason lines: beside a refusal, whose message stays as it is, one line
// of our own ("vantu: ...") with what a user needs to mend it. With
// VANTU_CONSOLE=raw the console's bytes stay as they are and the reason line is
// a line of its own among them. (The reason lines of the option values and of
// paths are checked with those refusals, in the command-line tests.)
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/headless_scan.h"
#include "common/tmpfs_mount.h"

using namespace vantu::testing;

namespace {

enum class Setup {
    None,
    ExistingOutput,  // an old scan.BMP at the output name
    SavedPreview,    // a saved preview picture: the trial-read question comes
    SmallOutputDrive // out/ on a 1 MiB drive
};

struct Case {
    const char* what;
    std::map<std::string, std::string> env; // over the headless run's environment
    std::vector<std::string> args;          // before the output word
    const char* keys;                       // VANTU_KEYS
    Setup setup;
    const char* message; // the program message the reason line explains
    std::string reason;  // the reason line's beginning ("vantu: " ...); OUT stands for the output path
};

std::string with_output(std::string text, const ScanRunDir& d)
{
    if (auto at = text.find("OUT"); at != std::string::npos)
        text.replace(at, 3, d.output_word() + ".BMP");
    return text;
}

} // namespace

TEST(ReasonLines, EachRefusalSaysWhatMendsIt)
{
    const std::string no_keys = "[Vantu]: キー入力がありません.\r\n";
    const Case cases[] = {
        {"a bad key-script word", {}, {"-sb"}, "RET BOGUS", Setup::None, "[Vantu]: 環境変数 VANTU_KEYS の値が無効です.\r\n",
         "vantu: VANTU_KEYS: BOGUS is no key (key names, one character, SHIFT+ CTRL+ GRPH+, WAIT:N, UNTIL:TEXT, "
         "SHOT:PATH)\n"},
        {"a bad scanner", {{"VANTU_SCANNER", "scanner"}}, {"-sb"}, "", Setup::None,
         "[Vantu]: 環境変数 VANTU_SCANNER の値が無効です.\r\n",
         "vantu: VANTU_SCANNER takes sim, sim:PATH, sane or sane:DEVICE, each with ,option=value after it; none; "
         "port\n"},
        {"a bad display", {{"VANTU_DISPLAY", "tv"}}, {"-sb"}, "", Setup::None,
         "[Vantu]: 環境変数 VANTU_DISPLAY の値が無効です.\r\n", "vantu: VANTU_DISPLAY takes window, terminal or none\n"},
        {"a bad charset", {{"VANTU_CHARSET", "latin1"}}, {"-sb"}, "", Setup::None,
         "[Vantu]: 環境変数 VANTU_CHARSET の値が無効です.\r\n", "vantu: VANTU_CHARSET takes utf8 or sjis\n"},
        {"a SANE option Vantu sets itself", {{"VANTU_SANE_OPTIONS", "source=Flatbed;tl-x=3"}}, {"-sb"}, "", Setup::None,
         "[Vantu]: 環境変数 VANTU_SANE_OPTIONS の値が無効です.\r\n",
         "vantu: VANTU_SANE_OPTIONS: Vantu sets tl-x itself (mode, resolution, x-resolution, y-resolution, tl-x, "
         "tl-y, br-x, br-y)\n"},
        {"a SANE option without a value", {{"VANTU_SANE_OPTIONS", "source"}}, {"-sb"}, "", Setup::None,
         "[Vantu]: 環境変数 VANTU_SANE_OPTIONS の値が無効です.\r\n",
         "vantu: VANTU_SANE_OPTIONS: source is not name=value\n"},
        {"the replace question without a key", {}, {"-sb"}, "", Setup::ExistingOutput, no_keys.c_str(),
         "vantu: the question whether to replace OUT waits for a key: y in VANTU_KEYS (or --replace) replaces it, "
         "any other key stops\n"},
        {"the trial-read question without a key", {}, {"-sb"}, "", Setup::SavedPreview, no_keys.c_str(),
         "vantu: the trial-read question waits for a key: y in VANTU_KEYS reads the bed anew, RET keeps the saved "
         "picture, ESC stops (-pss- or --frame skips the question)\n"},
        {"Return refused for want of room", {}, {"-sb", "-pss-", "-r16"}, "RET", Setup::SmallOutputDrive, "",
         "vantu: Return refused: the picture needs 3072054 bytes, its drives have "},
    };
    std::vector<ScanRunDir> dirs(std::size(cases));
    std::vector<std::unique_ptr<TmpfsMount>> mounts;
    std::vector<ProgramRun> runs;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const ScanRunDir& d = dirs[i];
        if (c.setup == Setup::ExistingOutput)
            std::ofstream(d / "out/scan.BMP") << "old";
        if (c.setup == Setup::SavedPreview)
            std::ofstream(d.tmp() + "/~VNTIMAG.frm", std::ios::binary) << std::string(128000, '\0');
        if (c.setup == Setup::SmallOutputDrive) {
            mounts.push_back(std::make_unique<TmpfsMount>(d / "out", 0, "size=1m"));
            if (!mounts.back()->ok())
                GTEST_SKIP() << "no tmpfs: " << mounts.back()->error();
        }
        std::vector<std::string> args = c.args;
        args.push_back(d.output_word());
        ProgramRun run = d.run(args, c.keys);
        for (const auto& [k, v] : c.env)
            run.env[k] = v;
        runs.push_back(run);
    }
    const std::vector<ProgramResult> results = run_programs(runs);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const ProgramResult r = results[i];
        EXPECT_EQ(r.status, 255) << r.err;
        const std::string reason = with_output(c.reason, dirs[i]);
        // The message, byte for byte, then the reason line on a line of its own.
        const std::size_t at = r.err.find(std::string(c.message) + reason);
        EXPECT_NE(at, std::string::npos) << r.err;
        if (*c.message == '\0' && at != std::string::npos)
            EXPECT_TRUE(at > 0 && r.err[at - 1] == '\n') << "not a line of its own: " << r.err.substr(0, at);
        EXPECT_TRUE(dirs[i].outputs().empty() || c.setup == Setup::ExistingOutput);
    }
}

// In the readable log the reason line follows its message as one more line.
TEST(ReasonLines, InTheLogTheReasonIsALineAfterTheMessage)
{
    ScanRunDir d;
    ProgramRun run = d.run({"-sb", "-r100", d.output_word()}, "");
    run.env["VANTU_CONSOLE"] = "log";
    const ProgramResult r = run_program(run);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "[Vantu]: 解像度が設定範囲を超えています.\nvantu: -r100: 100000 dots per metre, the range is "
                     "254..64000\n");
}
