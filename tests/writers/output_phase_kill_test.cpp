// A run killed (SIGKILL: nothing of its own runs any more) at moments spread
// over the writing of its output file leaves in the output directory the
// finished picture or nothing, and the next run there leaves the picture alone.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "common/headless_scan.h"

using namespace vantu::testing;

namespace {

constexpr const char* WRITER_TEXT = "ＢＭＰファイルを作成中です.";
constexpr int MOMENTS = 20;

// A whole-bed scan (a 12 MB picture, its writer working for tens of
// milliseconds) in the directory, killed the delay after the writer starts;
// a negative delay lets it run to its end.
ProgramResult whole_bed_run(const ScanRunDir& d, std::chrono::microseconds delay)
{
    d.save_whole_bed_settings();
    ProgramRun run = d.run({"-sb", "-ps-", d.output_word()}, "RET");
    if (delay.count() >= 0) {
        run.signal_after_stderr = SIGKILL;
        run.signal_when = WRITER_TEXT;
        run.signal_delay = delay;
    }
    return run_program(run);
}

} // namespace

TEST(OutputPhaseKill, LeavesThePictureOrNothingAlsoAfterTheNextRun)
{
    ScanRunDir reference_dir;
    ASSERT_EQ(whole_bed_run(reference_dir, std::chrono::microseconds(-1)).status, 0);
    const std::string picture = reference_dir.outputs()["scan.BMP"];
    ASSERT_GT(picture.size(), 1000000u);

    // Every 6 ms from the writer's first message on: past its end too.
    std::vector<std::unique_ptr<ScanRunDir>> dirs;
    std::vector<std::future<ProgramResult>> runs;
    for (int k = 0; k < MOMENTS; ++k) {
        dirs.push_back(std::make_unique<ScanRunDir>());
        runs.push_back(std::async(std::launch::async, whole_bed_run, std::cref(*dirs.back()),
                                  std::chrono::microseconds(6000 * k)));
    }
    int killed = 0;
    for (int k = 0; k < MOMENTS; ++k) {
        SCOPED_TRACE("killed " + std::to_string(6 * k) + " ms after the writer started");
        ProgramResult r = runs[k].get();
        killed += r.status == 128 + SIGKILL ? 1 : 0;
        const ScanRunDir& d = *dirs[k];
        const auto left = d.outputs();
        const bool picture_or_nothing =
            left.empty() || (left.size() == 1 && left.count("scan.BMP") == 1 && left.at("scan.BMP") == picture);
        EXPECT_TRUE(picture_or_nothing) << ScanRunDir::describe(left);
    }
    EXPECT_GT(killed, 0) << "no run was killed while it wrote";

    // The next run in each directory: its own picture, and nothing else.
    std::vector<std::future<ProgramResult>> next;
    for (int k = 0; k < MOMENTS; ++k)
        next.push_back(std::async(std::launch::async, [&d = *dirs[k]] {
            ProgramRun run = d.run({"-sb", "-ps-", d.output_word() + "2"}, "RET");
            return run_program(run);
        }));
    for (int k = 0; k < MOMENTS; ++k) {
        SCOPED_TRACE("the run after the one killed " + std::to_string(6 * k) + " ms after the writer started");
        EXPECT_EQ(next[k].get().status, 0);
        auto left = dirs[k]->outputs();
        left.erase("scan.BMP");
        ASSERT_EQ(left.size(), 1u) << ScanRunDir::describe(left);
        EXPECT_TRUE(left.count("scan2.BMP") == 1 && left.at("scan2.BMP") == picture) << ScanRunDir::describe(left);
    }
}
