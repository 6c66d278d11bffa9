// A scan through SANE is one device scan, whatever the frames the device
// sends: counted by the test backend's own debug lines, and compared with the
// single-pass picture of the same device.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "common/sane_runs.h"

namespace vantu::testing {
namespace {

// How many device scans the test backend started (its debug lines at level 3).
std::size_t device_scans(const std::string& err)
{
    std::size_t n = 0;
    for (std::size_t at = err.find("sane_start: scanning page"); at != std::string::npos;
         at = err.find("sane_start: scanning page", at + 1))
        ++n;
    return n;
}

TEST(SaneOneScan, EachScanIsOneDeviceScan)
{
    SaneConfig c;
    struct Case {
        std::vector<std::string> options; // before the output word
        const char* keys;
        const char* sane_options;
        std::size_t scans;
    } cases[] = {
        {{"-sb", "-ps-"}, "RET", "test-picture=Grid", 1},
        {{"-sb", "-ps-", "-om"}, "RET", "test-picture=Grid", 1},
        {{"-sb", "-ps-", "-om3"}, "RET", "test-picture=Grid", 1},
        // The trial read, then the scan.
        {{"-sb"}, "WAIT:642 RET", "test-picture=Grid", 2},
        // A feeder gives one sheet to the scan.
        {{"-sb", "-ps-"}, "RET", "test-picture=Grid;source=Automatic Document Feeder", 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.options.back() + " " + k.sane_options);
        ScanRunDir d;
        save_whole_bed_at_4(d);
        std::vector<std::string> args = k.options;
        args.push_back(d.output_word());
        ProgramRun run = sane_run(d, c, args, k.keys, "sane:test:0", k.sane_options);
        run.env["SANE_DEBUG_TEST"] = "3";
        const ProgramResult r = run_program(run);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(device_scans(r.err), k.scans) << r.err;
        EXPECT_TRUE(exists_at(d.path() + "/out/scan.BMP"));
        EXPECT_TRUE(ScanRunDir::banks_in(d.tmp()).empty()) << "the spool or a bank was left";
    }
}

TEST(SaneOneScan, EveryFrameFormatGivesTheSinglePassPicture)
{
    SaneConfig c;
    // Three-pass devices in every order of their frames, and a hand scanner
    // that knows no height, against the colour pattern; 16-bit samples
    // against the grid (the backend draws its colour pattern anew at 16
    // bits, its grid alike). Run side by side.
    struct Case {
        std::string options;
        const char* reference; // the single-pass, 8-bit picture
    };
    std::vector<Case> cases;
    for (const char* order : {"RGB", "RBG", "GBR", "GRB", "BRG", "BGR"})
        cases.push_back({std::string("test-picture=Color pattern;three-pass=yes;three-pass-order=") + order,
                         "test-picture=Color pattern"});
    cases.push_back({"test-picture=Color pattern;hand-scanner=yes", "test-picture=Color pattern"});
    cases.push_back({"test-picture=Grid;depth=16", "test-picture=Grid"});
    cases.push_back({"test-picture=Color pattern", "test-picture=Color pattern"});
    cases.push_back({"test-picture=Grid", "test-picture=Grid"});
    std::vector<std::future<jx100::BedPicture>> runs;
    for (const Case& k : cases)
        runs.push_back(std::async(std::launch::async, [&c, k] { return whole_bed_scan(c, "sane:test:0", k.options); }));
    std::vector<jx100::BedPicture> pictures;
    for (auto& r : runs)
        pictures.push_back(r.get());
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const std::size_t ref = cases[k].reference == cases.back().options ? cases.size() - 1 : cases.size() - 2;
        ASSERT_EQ(pictures[ref].rgb.size(), 400u * 640u * 3u);
        EXPECT_EQ(pictures[k].rgb, pictures[ref].rgb) << cases[k].options;
    }
}

TEST(SaneOneScan, LineArtIsBlackAndWhite)
{
    SaneConfig c;
    const auto p = whole_bed_scan(c, "sane:test:0", "test-picture=Grid;depth=1");
    ASSERT_EQ(p.rgb.size(), 400u * 640u * 3u);
    // Squares of 10 mm (40 dots), white at the origin and alternating.
    for (uint32_t sy = 0; sy < 16; ++sy)
        for (uint32_t sx = 0; sx < 10; ++sx) {
            const uint8_t want = (sx + sy) % 2 == 0 ? 0xFF : 0x00;
            for (unsigned ch = 0; ch < 3; ++ch)
                ASSERT_EQ(p.at(sx * 40 + 20, sy * 40 + 20, ch), want) << sx << "," << sy;
        }
}

TEST(SaneOneScan, TheSpoolIsMadeLikeABank)
{
    SaneConfig c;
    const std::string spool = "~VNTSPL).TMP";
    // A dead run's spool is removed as its banks are, and the scan goes on.
    {
        ScanRunDir d;
        save_whole_bed_at_4(d);
        std::ofstream(d.tmp() + "/" + spool) << "left by a run that was killed";
        const ProgramResult r =
            run_program(sane_run(d, c, {"-sb", "-ps-", d.output_word()}, "RET", "sane:test:0", "test-picture=Grid"));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("に残っていたバンクファイル 1 個を削除しました."), std::string::npos) << r.err;
        EXPECT_FALSE(exists_at(d.tmp() + "/" + spool));
    }
    // A spool that cannot be made (a directory of that name, which is not the
    // run's to remove) fails as a bank write does, and leaves nothing.
    {
        ScanRunDir d;
        save_whole_bed_at_4(d);
        std::filesystem::create_directory(d.tmp() + "/" + spool);
        const ProgramResult r =
            run_program(sane_run(d, c, {"-sb", "-ps-", d.output_word()}, "RET", "sane:test:0", "test-picture=Grid"));
        EXPECT_EQ(r.status, 255);
        EXPECT_NE(r.err.find("[Vantu]: バンクファイル No.    0 の読み書きに失敗しました.\r\n"), std::string::npos) << r.err;
        EXPECT_TRUE(std::filesystem::is_directory(d.tmp() + "/" + spool));
        EXPECT_TRUE(d.outputs().empty()) << ScanRunDir::describe(d.outputs());
        EXPECT_EQ(ScanRunDir::banks_in(d.tmp()), std::vector<std::string>{spool});
        EXPECT_EQ(r.err.find(SCANNER_LEFT_ATTACHED), std::string::npos) << r.err;
    }
}

} // namespace
} // namespace vantu::testing
