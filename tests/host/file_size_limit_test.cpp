// The user's file size limit (ulimit -f) in whole-program runs: a write past
// it fails like any other failed write, on whichever thread makes it, instead
// of ending the process with SIGXFSZ and leaving its files behind.
#include <gtest/gtest.h>

#include <string>

#include "common/headless_scan.h"

using namespace vantu::testing;

namespace {

std::string tail_of(const std::string& s) { return s.substr(s.size() > 300 ? s.size() - 300 : 0); }

// What a run left in the temporary directory besides the saved settings
// (which are written whole before the scan and are meant to stay).
std::string leftovers_in(const std::string& dir)
{
    std::string names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
        const std::string n = e.path().filename().string();
        if (n != "~VNTUNDO.TMP")
            names += n + " ";
    }
    return names;
}

} // namespace

// The limit is met at each of the program's writes in turn: the preview
// picture, the banks and the output file. Each run ends with a message and
// status 255 and leaves nothing.
TEST(FileSizeLimit, AWritePastTheLimitFailsAndLeavesNothing)
{
    struct Case {
        const char* what;
        rlim_t limit;           // bytes
        std::vector<std::string> args;
        const char* keys;
    };
    const std::vector<Case> cases = {
        {"the preview picture and the rest", 64 * 1024, {"-sb"}, "WAIT:642 RET"},
        {"the output file", 512 * 1024, {"-sb", "-ps-", "-r8"}, "RET"},
        {"the raw output file", 512 * 1024, {"-sr", "-ps-", "-r8"}, "RET"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScanRunDir d;
        std::vector<std::string> args = c.args;
        args.push_back(d.output_word());
        ProgramRun run = d.run(args, c.keys);
        run.file_size_limit = c.limit;
        ProgramResult r = run_program(run);
        EXPECT_EQ(r.status, 255) << tail_of(r.err);
        const bool said = r.err.find(" が書き込めません.") != std::string::npos ||
                          r.err.find(" の読み書きに失敗しました.") != std::string::npos;
        EXPECT_TRUE(said) << tail_of(r.err);
        EXPECT_TRUE(d.outputs().empty()) << ScanRunDir::describe(d.outputs());
        EXPECT_EQ(leftovers_in(d.tmp()), "");
    }
}
