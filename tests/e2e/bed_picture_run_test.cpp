// Whole runs on a bed picture that cannot be used: a picture cut short and a
// FIFO in its place. Each run ends at once with the picture message and status
// 255, writes nothing and never waits (a run still going after its time limit
// is killed and counts as a failure).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <string>

#include "common/headless_scan.h"

using namespace vantu::testing;

namespace {

ProgramResult run_on_picture(const ScanRunDir& d, const std::string& picture)
{
    ProgramRun run = d.run({"-sb", d.output_word()}, "RET");
    run.env["VANTU_SCANNER"] = "sim:" + picture;
    run.env["VANTU_CONSOLE"] = "raw";
    run.time_limit = std::chrono::seconds(20);
    return run_program(run);
}

void expect_refused(const ScanRunDir& d, const ProgramResult& r, const std::string& picture)
{
    EXPECT_FALSE(r.timed_out) << "the run waited on the picture";
    EXPECT_EQ(r.status, 255);
    const std::string message = "[Vantu]: 原稿画像 " + picture + " が読めません.\r\n";
    EXPECT_TRUE(r.err.size() >= message.size() && r.err.compare(r.err.size() - message.size(), message.size(), message) == 0)
        << r.err;
    EXPECT_TRUE(d.outputs().empty());
    EXPECT_TRUE(ScanRunDir::banks_in(d.tmp()).empty());
}

TEST(BedPictureRun, APictureCutShortIsRefused)
{
    ScanRunDir d;
    const std::string picture = d / "bed.ppm";
    {
        std::ofstream out(picture, std::ios::binary);
        out << "P6 400 640 255\n" << std::string(400 * 639 * 3, '\x80'); // one row short
    }
    expect_refused(d, run_on_picture(d, picture), picture);
}

TEST(BedPictureRun, AFifoIsRefusedWithoutWaiting)
{
    ScanRunDir d;
    const std::string picture = d / "bed.png";
    ASSERT_EQ(mkfifo(picture.c_str(), 0600), 0);
    expect_refused(d, run_on_picture(d, picture), picture);
}

} // namespace
