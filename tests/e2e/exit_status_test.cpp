// Exit statuses of whole runs: a run that ends on a fault ends with 255, also
// where the scanner fails in the trial read; a stop the user chose keeps its
// status (0 for ESC in the trial read, at the framing screen and a No at the
// replace question, 255 for ESC in the real scan), and the options that end the
// run keep theirs.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/headless_scan.h"

using namespace vantu::testing;

namespace {

struct Case {
    const char* what;              // the way the run ends
    std::vector<std::string> args; // before the output word; no output word when `bare`
    const char* scanner;           // VANTU_SCANNER
    const char* keys;              // VANTU_KEYS
    int status;                    // the exit status
    const char* message;           // a message the run ends with
    bool existing_output = false;  // an old scan.BMP stands at the output name
    bool bare = false;             // the words alone, without an output name
};

} // namespace

TEST(ExitStatus, FaultsEndWith255AndTheUsersStopsKeepTheirStatus)
{
    const Case cases[] = {
        // Faults in the trial read.
        {"no card", {"-sb"}, "none", "WAIT:642 RET", 255, "[Vantu]: Ｉ／Ｏアドレスを確認して下さい.\r\n"},
        {"card at another address", {"-sb"}, "sim,io=D4H", "WAIT:642 RET", 255,
         "[Vantu]: Ｉ／Ｏアドレスを確認して下さい.\r\n"},
        {"scanner unplugged", {"-sb"}, "sim,unplugged", "WAIT:642 RET", 255,
         "[Vantu]: スキャナまたはＡＣアダプタの接続を確認して下さい.\e[m\r\n"},
        {"scanner stops answering", {"-sb"}, "sim,stall=100", "WAIT:642 RET", 255,
         "[Vantu]: スキャナが応答しません.\r\n"},
        // Stops the user chose.
        {"ESC during the trial read", {"-sb"}, "sim", "WAIT:50 ESC", 0, "[Vantu]: 中断しました.\r\n"},
        {"ESC held at the trial read's attach", {"-sb"}, "sim", "ESC", 0, "[Vantu]: \e[31m緊急停止しました.\e[m\r\n"},
        {"ESC at the framing screen", {"-sb", "-pss-"}, "sim", "ESC", 0, "[Vantu]: 中止します.\r\n"},
        {"No at the replace question", {"-sb", "-pss-"}, "sim", "n", 0, "[Vantu]: 中止しました.\r\n", true},
        {"ESC during the real scan", {"-sb", "-pss-"}, "sim", "RET WAIT:50 ESC", 255, "[Vantu]: 中断しました.\r\n"},
        {"no card in the real scan", {"-sb", "-pss-"}, "none", "RET", 255, "[Vantu]: Ｉ／Ｏアドレスを確認して下さい.\r\n"},
        // The options that end the run.
        {"-h", {"-h"}, "sim", "", 255, "", false, true},
        {"-hio", {"-hioD0H"}, "sim", "", 255, "", false, true},
        {"-off", {"-off"}, "sim", "", 255, "[Vantu]: スキャナを初期位置に戻しました.\r\n", false, true},
        {"-off without a scanner answering", {"-off"}, "sim,unplugged", "", 255, "[Vantu]: スキャナが応答しません.\r\n",
         false, true},
    };
    std::vector<ScanRunDir> dirs(std::size(cases));
    std::vector<ProgramRun> runs;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        std::vector<std::string> args = c.args;
        if (!c.bare)
            args.push_back(dirs[i].output_word());
        if (c.existing_output)
            std::ofstream(dirs[i] / "out/scan.BMP") << "old";
        ProgramRun run = dirs[i].run(args, c.keys);
        run.env["VANTU_SCANNER"] = c.scanner;
        run.env["VANTU_CONSOLE"] = "raw";
        runs.push_back(run);
    }
    const std::vector<ProgramResult> results = run_programs(runs);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const ProgramResult r = results[i];
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(ScanRunDir::banks_in(dirs[i].tmp()).empty());
        if (!c.existing_output)
            EXPECT_TRUE(dirs[i].outputs().empty()) << ScanRunDir::describe(dirs[i].outputs());
        else
            EXPECT_EQ(dirs[i].outputs().at("scan.BMP"), "old");
    }
}

// Memory that runs out ends the run as a fault: at each of a range of address
// space limits the run finishes whole, is refused by the loader before any of
// its code runs (127), or ends with the reason line and 255, its files gone;
// it never aborts. (Not under AddressSanitizer, which reserves far more than
// these limits.)
TEST(ExitStatus, MemoryThatRunsOutEndsWith255)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limits";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limits";
#endif
#endif
    constexpr std::size_t lowest_mib = 4; // a limit a MiB apart from here up
    std::vector<ScanRunDir> dirs(48);
    std::vector<ProgramRun> runs;
    for (std::size_t i = 0; i < dirs.size(); ++i) {
        ProgramRun run = dirs[i].run({"--frame=0,0,20,30", "-sb", dirs[i].output_word()}, "");
        run.address_space_limit = (lowest_mib + i) << 20;
        runs.push_back(run);
    }
    const std::vector<ProgramResult> results = run_programs(runs);
    int out_of_memory = 0;
    for (std::size_t i = 0; i < dirs.size(); ++i) {
        const ProgramResult& r = results[i];
        SCOPED_TRACE("limit " + std::to_string(lowest_mib + i) + " MiB");
        EXPECT_TRUE(r.status == 0 || r.status == 127 || r.status == 255) << r.status << r.err;
        if (r.status == 255) {
            EXPECT_NE(r.err.find("vantu: out of memory\n"), std::string::npos) << r.err;
            EXPECT_TRUE(dirs[i].outputs().empty()) << ScanRunDir::describe(dirs[i].outputs());
            ++out_of_memory;
        }
        if (r.status == 0)
            EXPECT_EQ(dirs[i].outputs().at("scan.BMP").size(), 54u + 80u * 120u * 3u);
        EXPECT_TRUE(ScanRunDir::banks_in(dirs[i].tmp()).empty());
    }
    EXPECT_GT(out_of_memory, 0) << "no limit made the memory run out";
}
