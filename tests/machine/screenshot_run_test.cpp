// VANTU_SCREENSHOT at a path where no picture can be written: the run says so
// on one line naming the path and the reason, and ends as it would have.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/headless_scan.h"

using namespace vantu::testing;

TEST(ScreenshotRun, APictureThatCannotBeWrittenIsNamedWithItsReason)
{
    struct Case {
        const char* what;
        std::string path;   // relative to the run's directory when not absolute
        const char* reason;
    };
    const Case cases[] = {
        {"a missing directory", "/nonexistent/x.png", "No such file or directory"},
        {"a directory at the path", "shot.png", "a directory is there"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScanRunDir d;
        const std::string path = c.path[0] == '/' ? c.path : d / c.path;
        if (c.path[0] != '/')
            std::filesystem::create_directory(path);
        ProgramRun run = d.run({"-sb", "-ps-", d.output_word()}, "RET");
        run.env["VANTU_SCREENSHOT"] = path;
        ProgramResult r = run_program(run);
        EXPECT_EQ(r.status, 0);
        const std::string line = "vantu: the screenshot " + path + " could not be written: " + c.reason + "\n";
        EXPECT_NE(r.err.find(line), std::string::npos) << r.err.substr(r.err.size() > 300 ? r.err.size() - 300 : 0);
        EXPECT_EQ(d.outputs().count("scan.BMP"), 1u);
    }
}
