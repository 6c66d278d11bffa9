// SIGINT, SIGTERM, SIGHUP and SIGQUIT at each stage of a headless run: at a
// question, on the framing screen, during the scan passes and while the image
// file is written. Every way out must release the scanner, remove this run's
// bank files and an unfinished output file, write the screenshot, say
// "中断しました." and end with status 255.
//
// The program is kept at a stage by work of its own there, or held at a known
// point: at a question the key script asks for screenshots before it answers
// (each takes real time, so the program stays in that key request for a good
// second), on the framing screen it polls for many keys; during the passes and
// in the writer its standard error is filled up, so it waits at its next
// progress line, in a scan large enough that it is still at that stage then.
// The signal comes while it is there.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <string>

#include "common/headless_scan.h"

using namespace vantu::testing;

namespace {

// What is in place before the run.
enum class Setup {
    Nothing,        // a first run
    OutputExists,   // out/scan.BMP is there already (the replace question)
    PreviewSaved,   // a saved preview picture (the trial-read question)
    WholeBed,       // saved settings for a large scan
};

// When the signal comes.
enum class Moment {
    WhileHeld, // once `text` is out and the program waits
    AtOnce,    // as soon as `text` is out (the program stays there by itself)
};

// What must hold while the program waits, before the signal.
enum class Held {
    Anything,     // nothing to look at
    BanksExist,   // the scan passes: the bank files are there
    OutputOpen,   // the writer: the image file is being written (it may have no name yet)
};

struct Stage {
    const char* name;
    std::vector<std::string> options; // before the output name
    const char* keys;                 // "%s" stands for screenshots that keep the program at a question
    Setup setup;
    const char* text;                 // standard error holds this at the stage
    Moment moment;
    Held held;
};

const Stage stages[] = {
    {"replace question", {"-sb", "-ps-"}, "%s ESC", Setup::OutputExists, "すでに存在しています.", Moment::AtOnce,
     Held::Anything},
    {"trial-read question", {"-sb"}, "%s ESC", Setup::PreviewSaved, "試し読みしますか", Moment::AtOnce,
     Held::Anything},
    // WAIT keeps the framing screen up for seconds of real time.
    {"framing screen", {"-sb", "-ps-"}, "WAIT:20000", Setup::Nothing, "解説", Moment::AtOnce, Held::Anything},
    {"scan passes", {"-sb", "-ps-"}, "RET", Setup::WholeBed, "を走査します.", Moment::WhileHeld, Held::BanksExist},
    {"BMP writer", {"-sb", "-ps-"}, "RET", Setup::WholeBed, "ＢＭＰファイルを作成中です.", Moment::WhileHeld,
     Held::OutputOpen},
    {"RGB writer", {"-sr", "-om", "-ps-"}, "RET", Setup::WholeBed, "ベタファイルを作成中です.", Moment::WhileHeld,
     Held::OutputOpen},
};

// The stage's key script, with "%s" replaced by 40 SHOT words for the path.
std::string with_shots(const char* keys, const std::string& shot)
{
    std::string k = keys;
    auto at = k.find("%s");
    if (at == std::string::npos)
        return k;
    std::string shots;
    for (int i = 0; i < 40; ++i)
        shots += (i ? " SHOT:" : "SHOT:") + shot;
    return k.replace(at, 2, shots);
}

// True when the process has a file open in the directory (named or not).
bool has_file_open_in(pid_t pid, const std::string& dir)
{
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        std::error_code link_error;
        if (std::filesystem::read_symlink(e.path(), link_error).string().rfind(dir, 0) == 0)
            return true;
    }
    return false;
}

bool ends_with(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

TEST(Signals, EveryStageEndsCleanlyWithStatus255)
{
    for (const Stage& stage : stages) {
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
            SCOPED_TRACE(std::string(stage.name) + ", signal " + std::to_string(sig));
            ScanRunDir d;
            std::map<std::string, std::string> before;
            if (stage.setup == Setup::OutputExists) {
                std::ofstream(d / "out/scan.BMP") << "old picture";
                before["scan.BMP"] = "old picture";
            }
            if (stage.setup == Setup::PreviewSaved)
                std::ofstream(d.tmp() + "/~VNTIMAG.frm", std::ios::binary) << std::string(128000, '\x55');
            if (stage.setup == Setup::WholeBed)
                d.save_whole_bed_settings();

            std::vector<std::string> args = stage.options;
            args.push_back(d.output_word());
            ProgramRun run = d.run(args, with_shots(stage.keys, d / "question.png"));
            run.env["VANTU_SCREENSHOT"] = d / "end.png";
            bool held_as_expected = stage.held == Held::Anything;
            if (stage.moment == Moment::AtOnce) {
                run.signal_after_stderr = sig;
                run.signal_when = stage.text;
            } else {
                run.hold_when = stage.text;
                run.while_held = [&](pid_t pid) {
                    if (stage.held == Held::BanksExist)
                        held_as_expected = !ScanRunDir::banks_in(d.tmp()).empty();
                    if (stage.held == Held::OutputOpen)
                        held_as_expected = has_file_open_in(pid, d / "out/");
                    kill(pid, sig);
                };
            }
            ProgramResult r = run_program(run);

            EXPECT_TRUE(held_as_expected) << "the signal did not come at the stage";
            EXPECT_EQ(r.status, 255);
            EXPECT_TRUE(ends_with(r.err, INTERRUPTED_MESSAGE)) << r.err.substr(r.err.size() > 300 ? r.err.size() - 300 : 0);
            EXPECT_EQ(r.err.find(SCANNER_LEFT_ATTACHED), std::string::npos);
            EXPECT_TRUE(ScanRunDir::banks_in(d.tmp()).empty());
            EXPECT_TRUE(d.outputs() == before) << "output files: " << ScanRunDir::describe(d.outputs());
            EXPECT_EQ(file_bytes(d / "end.png").substr(0, 8), "\x89PNG\r\n\x1A\n") << "no screenshot on the way out";
        }
    }
}

// The reader of standard error goes away in the middle of the scan (as with
// "vantu ... 2>&1 | head"): the messages after that are lost, but the run is
// not ended by the broken pipe halfway, with its bank files left behind; it
// goes on to the whole picture.
TEST(Signals, AStandardErrorNobodyReadsDoesNotEndTheRun)
{
    ScanRunDir d;
    d.save_whole_bed_settings();
    ProgramRun run = d.run({"-sb", "-ps-", d.output_word()}, "RET");
    run.close_stderr_when = "を走査します.";
    ProgramResult r = run_program(run);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(ScanRunDir::banks_in(d.tmp()).empty());
    // 1600 x 2560 colour pixels, rows of 4800 bytes, after the 54-byte headers.
    EXPECT_EQ(file_bytes(d / "out/scan.BMP").size(), 54u + 4800u * 2560u);
}
