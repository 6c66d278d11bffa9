// Whole runs with a SANE device as the bed: SANE's own `test` backend
// (common/sane_runs.h), against pictures that scanimage takes of the same device.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "common/sane_runs.h"
#include "jx100/device_geometry.h"

namespace vantu::testing {
namespace {

// Dots whose channels differ from the reference by more than `tolerance`;
// with `edges_pass`, not counting dots on an edge of the reference (a
// neighbour differs from them by more than a quarter of the range) or in the
// last column or row (where the device's pixels may stop short of the bed).
std::size_t dots_apart(const jx100::BedPicture& a, const jx100::BedPicture& ref, int tolerance,
                       bool edges_pass = false)
{
    auto on_edge = [&](uint32_t x, uint32_t y) {
        if (x + 1 >= ref.width || y + 1 >= ref.height)
            return true;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int64_t nx = int64_t{x} + dx;
                const int64_t ny = int64_t{y} + dy;
                if (nx < 0 || ny < 0)
                    continue;
                for (unsigned c = 0; c < 3; ++c)
                    if (std::abs(int{ref.at(uint32_t(nx), uint32_t(ny), c)} - int{ref.at(x, y, c)}) > 64)
                        return true;
            }
        return false;
    };
    std::size_t n = 0;
    for (uint32_t y = 0; y < ref.height && y < a.height; ++y)
        for (uint32_t x = 0; x < ref.width && x < a.width; ++x)
            for (unsigned c = 0; c < 3; ++c)
                if (std::abs(int{a.at(x, y, c)} - int{ref.at(x, y, c)}) > tolerance) {
                    if (!edges_pass || !on_edge(x, y))
                        ++n;
                    break;
                }
    return n;
}

TEST(SaneScan, GridEqualsAPictureFileScanOfScanimagesOwnPicture)
{
    if (!have_scanimage())
        GTEST_SKIP() << "scanimage is not installed";
    // At the test backend's own resolutions the program asks 102 dpi (the first
    // at or above 101.6), scanimage takes 102 dpi too: 401 x 642 pixels, a
    // little short of the bed, so edges may move by a dot. With 127 dpi the
    // lowest on offer, both cover the bed exactly: dot for dot.
    struct Case {
        int resolution_min;
        int scanimage_dpi;
        bool edges_pass; // dots on the squares' edges may differ
    };
    for (Case k : {Case{1, 102, true}, Case{127, 127, false}}) {
        SCOPED_TRACE(k.scanimage_dpi);
        SaneConfig c(k.resolution_min);
        TempDir t;
        ASSERT_TRUE(c.scanimage("Grid", k.scanimage_dpi, t / "grid.pnm"));
        const auto device = whole_bed_scan(c, "sane:test:0", "test-picture=Grid");
        const auto file = whole_bed_scan(c, "sim:" + t / "grid.pnm", "");
        ASSERT_EQ(device.width, 400u);
        ASSERT_EQ(device.height, 640u);
        ASSERT_EQ(file.width, 400u);
        EXPECT_EQ(dots_apart(device, file, k.edges_pass ? 4 : 0, k.edges_pass), 0u);
        // Squares of 10 mm (40 dots), white at the origin and alternating.
        for (uint32_t sy = 0; sy < 16; ++sy)
            for (uint32_t sx = 0; sx < 10; ++sx) {
                const uint8_t want = (sx + sy) % 2 == 0 ? 0xFF : 0x00;
                for (unsigned ch = 0; ch < 3; ++ch)
                    ASSERT_EQ(device.at(sx * 40 + 20, sy * 40 + 20, ch), want) << sx << "," << sy;
            }
    }
}

// Where a line of the picture crosses from dark to light or back: the
// positions along `count` samples that `at` gives.
template <typename At> std::vector<double> crossings(uint32_t count, At at)
{
    std::vector<double> edges;
    for (uint32_t k = 1; k < count; ++k)
        if ((at(k) > 127) != (at(k - 1) > 127))
            edges.push_back(k);
    return edges;
}

TEST(SaneScan, GridEdgesLieWhereTheDevicePutsThemAlongBothAxes)
{
    if (!have_scanimage())
        GTEST_SKIP() << "scanimage is not installed";
    // The model reads 800 dots per 10 cm (203.2 dpi) at every -r; the
    // backend's whole-dpi steps make that 204 dpi, over 101 x 161 mm (the bed
    // and one pixel more, to its whole millimetres).
    constexpr double DEVICE_DPI = 204;
    SaneConfig c;
    TempDir t;
    const std::string command = "SANE_CONFIG_DIR=" + shell_quote(c.path()) +
                                " timeout -s KILL 30 scanimage -d test:0 --mode Gray --depth 8 --resolution 204"
                                " -l 0 -t 0 -x 101 -y 161 --test-picture Grid --format=pnm > " +
                                shell_quote(t / "grid.pnm") + " 2>/dev/null";
    ASSERT_EQ(run_command(command).status, 0);
    const auto device = jx100::load_bed_picture(t / "grid.pnm");
    ASSERT_TRUE(device.has_value());
    for (int r : {32, 8}) {
        SCOPED_TRACE(r);
        ScanRunDir d;
        const std::string dots = std::to_string(100 * r) + "," + std::to_string(160 * r);
        std::ofstream(d.tmp() + "/~VNTUNDO.TMP", std::ios::binary)
            << "[PROG_NAME] Vantu.exe version0.32\nreso\t" << r * 1000 << "," << r * 1000 << "\nsize\t" << dots
            << "\npos\t0,0\nlen\t6400,10240\n";
        const ProgramResult run = run_program(
            sane_run(d, c, {"-sb", "-ps-", "-om", "-r" + std::to_string(r), d.output_word()}, "RET", "sane:test:0",
                     "test-picture=Grid"));
        ASSERT_EQ(run.status, 0) << run.err;
        const auto scan = jx100::load_bed_picture(d.path() + "/out/scan.BMP");
        ASSERT_TRUE(scan.has_value());
        ASSERT_EQ(scan->width, 100u * r);
        const double per_pixel = r * jx100::MM_PER_INCH / DEVICE_DPI; // dots of one device pixel
        const uint32_t scan_at = 5 * r;                        // 5 mm in, the middle of the first squares
        const uint32_t device_at = uint32_t(5 * DEVICE_DPI / jx100::MM_PER_INCH);
        struct Axis {
            const char* name;
            std::vector<double> ours;
            std::vector<double> device;
        } axes[] = {
            {"x", crossings(scan->width, [&](uint32_t k) { return scan->at(k, scan_at, 0); }),
             crossings(device->width, [&](uint32_t k) { return device->at(k, device_at, 0); })},
            {"y", crossings(scan->height, [&](uint32_t k) { return scan->at(scan_at, k, 0); }),
             crossings(device->height, [&](uint32_t k) { return device->at(device_at, k, 0); })},
        };
        for (const Axis& a : axes) {
            SCOPED_TRACE(a.name);
            // Every 10 mm square's edge, but the last at the bed's end.
            const std::size_t n = std::min(a.ours.size(), a.device.size());
            ASSERT_GE(n, std::string(a.name) == "x" ? 9u : 15u);
            std::vector<double> offsets;
            for (std::size_t k = 0; k < n; ++k)
                offsets.push_back(a.ours[k] - a.device[k] * per_pixel);
            std::vector<double> sorted = offsets;
            std::sort(sorted.begin(), sorted.end());
            const double offset = sorted[n / 2];
            EXPECT_LE(std::abs(offset), 4.0);
            for (std::size_t k = 0; k < n; ++k)
                EXPECT_LE(std::abs(offsets[k] - offset), 2.0) << "edge " << k << " strays from the offset " << offset;
        }
    }
}

TEST(SaneScan, ColourPatternKeepsEachPassOnItsOwnChannel)
{
    if (!have_scanimage())
        GTEST_SKIP() << "scanimage is not installed";
    SaneConfig c(127);
    TempDir t;
    ASSERT_TRUE(c.scanimage("Color pattern", 127, t / "colour.pnm"));
    const auto device = whole_bed_scan(c, "sane:test:0", "test-picture=Color pattern");
    const auto file = whole_bed_scan(c, "sim:" + t / "colour.pnm", "");
    ASSERT_EQ(device.rgb.size(), file.rgb.size());
    EXPECT_EQ(dots_apart(device, file, 0), 0u);
    // The stripes: somewhere red alone, green alone and blue alone stand out.
    unsigned alone[3] = {0, 0, 0};
    for (std::size_t i = 0; i + 2 < device.rgb.size(); i += 3)
        for (unsigned ch = 0; ch < 3; ++ch)
            if (device.rgb[i + ch] >= 40 && device.rgb[i + (ch + 1) % 3] == 0 && device.rgb[i + (ch + 2) % 3] == 0)
                ++alone[ch];
    EXPECT_GT(alone[0], 1000u);
    EXPECT_GT(alone[1], 1000u);
    EXPECT_GT(alone[2], 1000u);
}

TEST(SaneScan, TrialReadFillsThePreviewFromTheDevice)
{
    if (!have_scanimage())
        GTEST_SKIP() << "scanimage is not installed";
    SaneConfig c(127);
    TempDir t;
    ASSERT_TRUE(c.scanimage("Grid", 127, t / "grid.pnm"));
    std::string previews[2];
    const std::string scanners[2] = {"sane:test:0", "sim:" + t / "grid.pnm"};
    for (int k = 0; k < 2; ++k) {
        ScanRunDir d;
        // The trial read, then ESC on the framing screen.
        const ProgramResult r =
            run_program(sane_run(d, c, {"-sb", d.output_word()}, "WAIT:642 ESC", scanners[k], "test-picture=Grid"));
        EXPECT_EQ(r.status, 0) << r.err;
        previews[k] = file_bytes(d.tmp() + "/~VNTIMAG.frm");
        ASSERT_EQ(previews[k].size(), 128000u) << scanners[k];
    }
    EXPECT_EQ(previews[0], previews[1]);
    // Both black and white squares are in it.
    EXPECT_NE(previews[0].find('\0'), std::string::npos);
    EXPECT_NE(previews[0].find_first_not_of('\0'), std::string::npos);
}

TEST(SaneScan, SlowDeviceInSmallPiecesCompletesHeadless)
{
    SaneConfig c;
    const auto quick = whole_bed_scan(c, "sane:test:0", "test-picture=Grid");
    const auto slow = whole_bed_scan(
        c, "sane:test:0,timeout=30",
        "test-picture=Grid;read-limit=yes;read-limit-size=37;read-delay=yes;read-delay-duration=20000");
    ASSERT_EQ(slow.rgb.size(), 400u * 640u * 3u);
    EXPECT_EQ(slow.rgb, quick.rgb);
}

// A device that reports a fault while it scans: the scanner stops answering.
class SaneDeviceFault : public ::testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(SaneDeviceFault, EndsTheScanLikeAScannerThatStopsAnswering)
{
    const auto [code, text] = GetParam();
    SaneConfig c;
    ScanRunDir d;
    save_whole_bed_at_4(d);
    const ProgramResult r = run_program(sane_run(d, c, {"-sb", "-ps-", d.output_word()}, "RET", "sane:test:0",
                                                 std::string("read-return-value=") + code));
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.err.find("[Vantu]: スキャナが応答しません.\r\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(std::string("vantu: SANE: ") + text), std::string::npos) << r.err;
    EXPECT_TRUE(d.outputs().empty()) << ScanRunDir::describe(d.outputs());
    EXPECT_TRUE(ScanRunDir::banks_in(d.tmp()).empty());
}

// A jam in the trial read ends the run as a fault too: status 255, no picture
// saved. (One code stands for all: each run waits out the link's bound.)
TEST(SaneScan, JamInTheTrialReadEndsWith255)
{
    SaneConfig c;
    ScanRunDir d;
    const ProgramResult r = run_program(sane_run(d, c, {"-sb", d.output_word()}, "WAIT:642 RET", "sane:test:0",
                                                 "read-return-value=SANE_STATUS_JAMMED"));
    EXPECT_EQ(r.status, 255) << r.err;
    EXPECT_NE(r.err.find("vantu: SANE: Document feeder jammed\n"), std::string::npos) << r.err;
    EXPECT_FALSE(exists_at(d.tmp() + "/~VNTIMAG.frm"));
    EXPECT_TRUE(d.outputs().empty()) << ScanRunDir::describe(d.outputs());
}

INSTANTIATE_TEST_SUITE_P(
    Codes, SaneDeviceFault,
    ::testing::Values(std::pair{"SANE_STATUS_JAMMED", "Document feeder jammed"},
                      std::pair{"SANE_STATUS_COVER_OPEN", "Scanner cover is open"},
                      std::pair{"SANE_STATUS_IO_ERROR", "Error during device I/O"},
                      // A frame that ends before the rows the device announced.
                      std::pair{"SANE_STATUS_EOF", "the device ended its frame after 0 of "}),
    [](const auto& p) {
        std::string name = std::string(p.param.first).substr(12); // after SANE_STATUS_
        std::erase(name, '_');
        return name;
    });

TEST(SaneScan, NonBlockingDevicesGiveTheWholePicture)
{
    SaneConfig c;
    const auto reference = whole_bed_scan(c, "sane:test:0", "test-picture=Color pattern");
    ASSERT_EQ(reference.rgb.size(), 400u * 640u * 3u);
    // Fifty runs, side by side in groups: each the whole picture, or the
    // fault path with nothing left; never a white pass reported as done.
    for (int group = 0; group < 2; ++group) {
        std::vector<std::future<void>> runs;
        for (int k = 0; k < 25; ++k)
            runs.push_back(std::async(std::launch::async, [&c, &reference] {
                ScanRunDir d;
                save_whole_bed_at_4(d);
                const ProgramResult r =
                    run_program(sane_run(d, c, {"-sb", "-ps-", "-r4", d.output_word()}, "RET", "sane:test:0",
                                         "test-picture=Color pattern;non-blocking=yes"));
                if (r.status == 0) {
                    auto p = jx100::load_bed_picture(d.path() + "/out/scan.BMP");
                    ASSERT_TRUE(p.has_value());
                    EXPECT_TRUE(p->rgb == reference.rgb) << "another picture reported as done";
                } else {
                    EXPECT_EQ(r.status, 255) << r.err;
                    EXPECT_NE(r.err.find("[Vantu]: スキャナが応答しません.\r\n"), std::string::npos) << r.err;
                    EXPECT_TRUE(d.outputs().empty());
                }
                EXPECT_TRUE(ScanRunDir::banks_in(d.tmp()).empty());
            }));
        for (auto& r : runs)
            r.get();
    }
}

TEST(SaneScan, AnEmptyFeederEndsTheRunAtOnce)
{
    SaneConfig c;
    // Before the scan and before the trial read: the run ends within a second
    // or two, without the link's waits, the scanner released.
    struct Case {
        std::vector<std::string> options;
        const char* keys;
    } cases[] = {{{"-sb", "-ps-"}, "RET"}, {{"-sb"}, "WAIT:642 RET"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.keys);
        ScanRunDir d;
        save_whole_bed_at_4(d);
        std::vector<std::string> args = k.options;
        args.push_back(d.output_word());
        const auto start = std::chrono::steady_clock::now();
        const ProgramResult r =
            run_program(sane_run(d, c, args, k.keys, "sane:test:0", "read-return-value=SANE_STATUS_NO_DOCS"));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
        EXPECT_EQ(r.status, 255);
        EXPECT_NE(r.err.find("[Vantu]: 原稿がありません.\r\n"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("vantu: SANE:"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(SCANNER_LEFT_ATTACHED), std::string::npos) << r.err;
        EXPECT_TRUE(d.outputs().empty()) << ScanRunDir::describe(d.outputs());
        EXPECT_TRUE(ScanRunDir::banks_in(d.tmp()).empty());
    }
}

TEST(SaneScan, DevicesAndOptionsThatCannotBeHadAreRefusedBeforeTheTrialRead)
{
    SaneConfig c;
    struct Case {
        const char* scanner;
        const char* options;
        const char* message;
        const char* status; // SANE's words on standard error; "" when none are due
    } cases[] = {
        {"sane:test:9", "", "[Vantu]: スキャナ test:9 を開けません.\r\n",
         "vantu: SANE: Invalid argument\nvantu: the devices SANE finds: scanimage -L or vantu --list-devices\n"},
        {"sane:test:0", "no-such-option=1", "[Vantu]: 環境変数 VANTU_SANE_OPTIONS の値が無効です.\r\n",
         "vantu: SANE: unknown option no-such-option\n"},
        {"sane:test:0", "test-picture=Plaid", "[Vantu]: 環境変数 VANTU_SANE_OPTIONS の値が無効です.\r\n",
         "vantu: SANE: test-picture=Plaid: Invalid argument\n"},
        {"sane:test:0", "read-limit=perhaps", "[Vantu]: 環境変数 VANTU_SANE_OPTIONS の値が無効です.\r\n", ""},
        // Names the program sets itself, and pieces without a name, are refused as they are read.
        {"sane:test:0", "mode=Gray", "[Vantu]: 環境変数 VANTU_SANE_OPTIONS の値が無効です.\r\n", ""},
        {"sane:test:0", "tl-x=3;source=Flatbed", "[Vantu]: 環境変数 VANTU_SANE_OPTIONS の値が無効です.\r\n", ""},
        {"sane:test:0", "=1", "[Vantu]: 環境変数 VANTU_SANE_OPTIONS の値が無効です.\r\n", ""},
        {"sane:test:0,stall=4", "", "[Vantu]: 環境変数 VANTU_SCANNER の値が無効です.\r\n", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.scanner) + " " + k.options);
        ScanRunDir d;
        const ProgramResult r = run_program(sane_run(d, c, {"-sb", d.output_word()}, "WAIT:642 RET", k.scanner, k.options));
        EXPECT_EQ(r.status, 255);
        EXPECT_NE(r.err.find(k.message), std::string::npos) << r.err;
        if (*k.status != '\0')
            EXPECT_NE(r.err.find(k.status), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("試し読み"), std::string::npos) << "a trial read before the refusal";
        EXPECT_TRUE(std::filesystem::is_empty(d.tmp()));
        EXPECT_TRUE(d.outputs().empty());
    }
}

TEST(SaneScan, NoDeviceAtAllIsRefusedBeforeTheTrialRead)
{
    // A configuration that enables no backend: SANE lists nothing.
    TempDir none;
    std::ofstream(none / "dll.conf") << "";
    ScanRunDir d;
    ProgramRun run = d.run({"-sb", d.output_word()}, "WAIT:642 RET");
    run.env["VANTU_SCANNER"] = "sane";
    run.env["SANE_CONFIG_DIR"] = none.path();
    run.env["VANTU_CONSOLE"] = "raw";
    const ProgramResult r = run_program(run);
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.err.find("[Vantu]: スキャナ sane を開けません.\r\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("vantu: SANE: no SANE device found\n"), std::string::npos) << r.err;
    EXPECT_TRUE(std::filesystem::is_empty(d.tmp()));
}

TEST(SaneScan, EscapeDuringTheScanCancelsTheDeviceScan)
{
    SaneConfig c;
    ScanRunDir d;
    save_whole_bed_at_4(d);
    // ESC while the green pass is being read, slowly.
    const ProgramResult r =
        run_program(sane_run(d, c, {"-sb", "-ps-", d.output_word()}, "RET WAIT:40 ESC", "sane:test:0",
                             "test-picture=Grid;read-delay=yes;read-delay-duration=2000"));
    EXPECT_EQ(r.status, 255) << r.err;
    EXPECT_TRUE(d.outputs().empty());
    EXPECT_TRUE(ScanRunDir::banks_in(d.tmp()).empty());
    EXPECT_EQ(r.err.find("vantu: SANE:"), std::string::npos) << r.err;
}

TEST(SaneScan, SignalDuringASlowDeviceScanEndsTheRunCleanly)
{
    SaneConfig c;
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        ScanRunDir d;
        save_whole_bed_at_4(d);
        ProgramRun run = sane_run(d, c, {"-sb", "-ps-", d.output_word()}, "RET", "sane:test:0",
                                  "test-picture=Grid;read-limit=yes;read-limit-size=64;read-delay=yes;"
                                  "read-delay-duration=200000");
        run.signal_after_stderr = sig;
        run.signal_when = "を走査します."; // as the device scan starts
        const ProgramResult r = run_program(run);
        EXPECT_EQ(r.status, 255) << r.err;
        EXPECT_NE(r.err.find(INTERRUPTED_MESSAGE), std::string::npos) << r.err;
        EXPECT_TRUE(d.outputs().empty());
        EXPECT_TRUE(ScanRunDir::banks_in(d.tmp()).empty());
    }
}

} // namespace
} // namespace vantu::testing
