// The scan run and the scan passes at their edges, on the virtual PC-98 with
// the scanner model: line mapping and reads per row, store order and bank
// splits, ESC, the live display, the emergency stop, the message order and the
// scanner that stops answering.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/scan_harness.h"
#include "common/scan_reference.h"
#include "src/banks/bank_files.h"
#include "src/scan/scan_passes.h"
#include "src/scanner/handshake.h"

namespace vantu {
namespace {

using namespace vantu::testing;

constexpr uint16_t STATUS_PORT = 0x00D0;
constexpr uint16_t DATA_PORT = 0x00D2;
constexpr uint8_t ACK = 0x06;
constexpr uint8_t CAN = 0x18;

// A job with its bed picture (the step's dot grid) written next to it.
struct BedJob {
    BedJob(uint16_t quality, uint16_t tone, uint16_t format, uint16_t width, uint16_t height, uint32_t x_res,
           uint32_t y_res, uint32_t seed = 5)
        : job(quality, tone, format, width, height, x_res, y_res)
    {
        bed = ref_bed_picture(job.mode, job.geometry, seed);
        path = job.dir / "bed.ppm";
        write_ppm(path, bed);
    }
    ScanJob job;
    Picture bed;
    std::string path;
};

// The grey value output line n (1-based), dot k of a headerless grey file holds.
uint8_t raw_grey(const std::vector<uint8_t>& file, uint16_t width, uint32_t n, uint32_t k)
{
    return file[3 * (width * (n - 1) + k)];
}

// What the scanner sends for bed dot (x, y) of a one-channel depth-8 scan.
uint8_t sent_grey(const Picture& bed, uint32_t x, uint32_t y) { return ref_unpacked(ref_dot_value(bed, x, y, 1, 0), 8); }

// Attaches, sends the command block and runs one loop of passes directly over a
// bank table of our own (byte counts as given), then releases. The bank files
// are named from `prefix`.
int16_t run_passes_over(ScanJob& job, const std::vector<uint32_t>& counts, const std::string& prefix, BankTable& table)
{
    ScanCommandBlock block;
    ScanRatios ratios;
    scan_parameters(job.mode, job.geometry, &block, &ratios);
    table.assign(counts.size(), BankFile{});
    for (uint16_t i = 0; i < counts.size(); ++i)
        bank_create(i, &prefix, counts[i], &table[i]);
    job.output.bank_table = &table;
    job.output.bank_count = static_cast<uint16_t>(counts.size());
    scn_set_ports(STATUS_PORT, DATA_PORT);
    if (scn_attach() != 0)
        return -100;
    scn_send_parameters(block);
    int16_t r = job.mode.loop_type == LOOP_NORMAL
                    ? scan_loop_normal(job.mode, job.geometry, ratios, job.view, job.output)
                    : scan_loop_high(job.mode, job.geometry, ratios, job.view, job.output);
    scn_release();
    return r;
}

TEST(ScanEdges, ReadsPerRowFollowTheLineMapping)
{
    // The trial read's fixed step 400 with the nearest-dot loop, so that the
    // step is ys and the request yr. `acks` counts, per key poll, the
    // acknowledgements sent since the poll before: the emergency-stop poll
    // first, then one poll per row. A row's first block of a pass goes out
    // without an acknowledgement.
    struct Case {
        const char* name;
        uint16_t quality;
        uint32_t y_res;
        uint16_t height;
        std::vector<unsigned> acks;
        std::vector<uint32_t> lines; // scanner line used by output lines 1..H
    } cases[] = {
        // Equal resolutions: row 1 reads lines 0 and 1 and uses 1, rows 2 and 3 read
        // and use 2 and 3, row 4 finds the end reported and reads nothing.
        {"ys = yr", QUALITY_TRIAL, 4000, 3, {0, 1, 1, 1, 0}, {1, 2, 3}},
        // ys = 2 yr: the first row reads lines 0, 1, 2, every later row two more.
        {"ys = 2 yr", QUALITY_TRIAL, 2000, 4, {0, 2, 2, 2, 2, 0}, {2, 4, 6, 8}},
        // Enlargement (800 for 900): rows on the same scanner line read nothing.
        // Rows 9 and 10 both use line 8; row 13 finds the end.
        {"ys < yr", QUALITY_FAST, 9000, 12, {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 0},
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 8, 9, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BedJob b(c.quality, TONE_GREY, FORMAT_RAW, 8, c.height, 4000, c.y_res);
        b.job.mode.loop_type = LOOP_NORMAL;
        ScanMachine machine("sim:" + b.path);
        ASSERT_EQ(b.job.plan_and_scan(), 0);
        EXPECT_EQ(machine.ports().writes_between_polls(DATA_PORT, ACK), c.acks);
        const auto file = read_whole_file(b.job.output.file_name);
        ASSERT_EQ(file.size(), 3u * 8 * c.height);
        for (uint32_t n = 1; n <= c.height; ++n)
            for (uint32_t k = 0; k < 8; ++k) // x at step 400 for 4000 dots per metre: dot k is bed dot k
                ASSERT_EQ(raw_grey(file, 8, n, k), sent_grey(b.bed, k, c.lines[n - 1])) << "line " << n << " dot " << k;
    }
}

TEST(ScanEdges, MirrorAndStoreOrderInTheBanks)
{
    // Equal resolutions, start offset 0: mirrored, output dot 0 is scanner dot
    // W - 1; BMP stores each line from its last dot, so with the mirror the bank
    // holds the scanner dots in forward order.
    struct Case {
        uint16_t flags;
        uint16_t format;
        bool forward; // bank bytes of a line are scanner dots 0 .. W - 1
    } cases[] = {
        {MODE_MIRROR, FORMAT_BMP, true},
        {MODE_MIRROR, FORMAT_RAW, false},
        {0, FORMAT_BMP, false},
        {0, FORMAT_RAW, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "flags " << c.flags << " format " << c.format);
        BedJob b(QUALITY_FAST, TONE_GREY, c.format, 16, 5, 4000, 4000);
        b.job.mode.mode_flags = c.flags;
        ScanMachine machine("sim:" + b.path);
        const std::string prefix = b.job.dir.path() + "/~VNT";
        BankTable table;
        ASSERT_EQ(run_passes_over(b.job, {16 * 5}, prefix, table), 0);
        const auto bank = read_whole_file(bank_file_name(prefix, 0));
        ASSERT_EQ(bank.size(), 80u);
        for (uint32_t n = 1; n <= 5; ++n)
            for (uint32_t i = 0; i < 16; ++i)
                ASSERT_EQ(bank[16 * (n - 1) + i], sent_grey(b.bed, c.forward ? i : 15 - i, n)) << n << " " << i;
    }
}

TEST(ScanEdges, LineSplitAcrossBanks)
{
    // Banks of 1000 bytes and W = 300: after three lines fill is 900, the fourth
    // line's 100th byte completes the bank and the other 200 start the next.
    BedJob b(QUALITY_FAST, TONE_GREY, FORMAT_RAW, 300, 10, 4000, 4000);
    ScanMachine machine("sim:" + b.path);
    const std::string prefix = b.job.dir.path() + "/~VNT";
    BankTable table;
    ASSERT_EQ(run_passes_over(b.job, {1000, 1000, 1000}, prefix, table), 0);
    const auto pass = ref_scan(b.bed, b.job.mode, b.job.geometry)[0];
    std::vector<uint8_t> stream;
    for (const auto& line : pass)
        stream.insert(stream.end(), line.begin(), line.end());
    for (uint16_t i = 0; i < 3; ++i) {
        const auto bank = read_whole_file(bank_file_name(prefix, i));
        ASSERT_EQ(bank.size(), 1000u);
        EXPECT_TRUE(std::equal(bank.begin(), bank.end(), stream.begin() + 1000 * i)) << "bank " << i;
    }
}

TEST(ScanEdges, BankTableTooSmallEndsWithoutImage)
{
    // A table that cannot take the pass: the scanner is cancelled and released,
    // the run says so and writes nothing.
    BedJob b(QUALITY_FAST, TONE_GREY, FORMAT_BMP, 40, 10, 4000, 4000);
    ScanMachine machine("sim:" + b.path);
    const std::string prefix = b.job.dir.path() + "/~VNT";
    BankTable table;
    table.assign(1, BankFile{});
    bank_create(0, &prefix, 200, &table[0]);
    b.job.output.bank_table = &table;
    b.job.output.bank_count = 1;
    EXPECT_EQ(scan_run(STATUS_PORT, DATA_PORT, b.job.mode, b.job.geometry, b.job.view, b.job.output, "x"), -1);
    EXPECT_NE(machine.console().find("[Vantu]: 画像が大きすぎます.\r\n"), std::string::npos);
    EXPECT_EQ(machine.console().find("作成中です"), std::string::npos);
    const auto data = machine.ports().bytes_to(DATA_PORT);
    EXPECT_NE(std::find(data.begin(), data.end(), CAN), data.end());
    EXPECT_FALSE(std::filesystem::exists(b.job.output.file_name));
}

TEST(ScanEdges, EscDuringTheRedPass)
{
    // One bank per pass. ESC at the third row of the red pass: result 24, the
    // green bank is written, the red one (partly filled) and the blue one are
    // not; the scanner gets CAN and is released; no writer runs.
    const uint16_t height = 20;
    const unsigned polls_before = 1 + (height + 1) + 2; // emergency stop, green rows, two red rows
    BedJob b(QUALITY_HIGH, TONE_COLOUR, FORMAT_BMP, 40, height, 4000, 4000);
    ScanMachine machine("sim:" + b.path, "WAIT:" + std::to_string(polls_before) + " ESC");
    ASSERT_EQ(b.job.plan_and_scan(), SCAN_CANCELLED);
    ASSERT_EQ(b.job.output.bank_count, 3);
    const auto& banks = *b.job.output.bank_table;
    EXPECT_EQ(read_whole_file(bank_file_name(*banks[0].directory, 0)).size(), 800u);
    EXPECT_EQ(read_whole_file(bank_file_name(*banks[1].directory, 1)).size(), 0u);
    EXPECT_EQ(read_whole_file(bank_file_name(*banks[2].directory, 2)).size(), 0u);

    EXPECT_EQ(machine.ports().writes_between_polls(DATA_PORT, ACK).size(), polls_before + 1);
    const auto data = machine.ports().bytes_to(DATA_PORT);
    auto can = std::find(data.begin(), data.end(), CAN);
    ASSERT_NE(can, data.end());
    EXPECT_NE(std::find(can, data.end(), 0x00), data.end()) << "released after the cancel";

    const std::string& console = machine.console();
    EXPECT_NE(console.find("\e*\e[>1l[Vantu]: 中断しました.\r\n"), std::string::npos);
    EXPECT_EQ(console.find("ＢＭＰファイルを作成中です."), std::string::npos);
    EXPECT_EQ(console.find("終わりました"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(b.job.output.file_name));
}

// The level the scan's live display shows for dot k of output line n: 31
// levels from `input` (the scan 256, the trial read 64), dithered.
uint8_t shown_level(uint8_t d, uint32_t n, uint32_t k, uint32_t input)
{
    const uint32_t v = d * 31 / input;
    return static_cast<uint8_t>((v >> 1) + (v & (n ^ k) & 1));
}

TEST(ScanEdges, TrialReadDrawsEightyBandsUpTheScreen)
{
    // The trial read's records: 400 x 640 at step 400, depth 6, nearest dot,
    // orientation 4 with 50 blocks per band and 80 bands. Output line n goes to
    // screen column n - 1, its dot k to screen line 399 - k; the 641st row draws
    // nothing. Nothing is stored or written.
    TrialRecords trial;
    const ScanMode& mode = trial.mode;
    const ImageGeometry& geometry = trial.geometry;
    TempDir dir;
    const Picture bed = ref_bed_picture(mode, geometry, 11);
    write_ppm(dir / "bed.ppm", bed);
    const auto pass = ref_scan(bed, mode, geometry)[0];
    ScanMachine machine("sim:" + (dir / "bed.ppm"));
    ASSERT_EQ(trial.scan(), 0);
    for (uint32_t n = 1; n <= 640; ++n)
        for (uint32_t k = 0; k < 400; ++k)
            ASSERT_EQ(machine.screen_dot(n - 1, 399 - k), shown_level(pass[n - 1][k], n, k, 64))
                << "line " << n << " dot " << k;
    EXPECT_EQ(machine.ports().writes_between_polls(DATA_PORT, ACK).size(), 642u);
    EXPECT_EQ(machine.console().find("作成中です"), std::string::npos);
    EXPECT_EQ(machine.console().find("終わりました"), std::string::npos);
}

TEST(ScanEdges, ScanDisplayShowsWholeBandsOnly)
{
    // Orientation 1: output line n at screen line n - 1. Bands are drawn while
    // they complete within the display area; H = 1000 with 50 bands fills block
    // rows 0..49 and stops; H = 21 with room for 50 bands draws two bands and
    // never the partly built third.
    struct Case {
        uint16_t width, height, bands;
        uint32_t y_res;
        uint32_t shown_lines;
    } cases[] = {
        {64, 1000, 50, 8000, 400},
        {16, 21, 50, 4000, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        BedJob b(QUALITY_HIGH, TONE_GREY, FORMAT_BMP, c.width, c.height, 4000, c.y_res);
        b.job.view.bands = c.bands;
        const auto pass = ref_scan(b.bed, b.job.mode, b.job.geometry)[0];
        ScanMachine machine("sim:" + b.path);
        ASSERT_EQ(b.job.plan_and_scan(), 0);
        for (uint32_t y = 0; y < 400; ++y)
            for (uint32_t x = 0; x < 640; ++x) {
                const uint8_t want = y < c.shown_lines && x < c.width ? shown_level(pass[y][x], y + 1, x, 256) : 0;
                ASSERT_EQ(machine.screen_dot(x, y), want) << "screen " << x << "," << y;
            }
    }
}

TEST(ScanEdges, EmergencyStopSendsNoCommand)
{
    // ESC held while the attach waits: the scanner is released without any
    // command, the stop is shown in red, the result is that of a scan the
    // user stopped.
    ScanJob job(QUALITY_HIGH, TONE_GREY, FORMAT_BMP, 16, 8, 4000, 4000);
    ScanMachine machine("sim", "ESC");
    EXPECT_EQ(job.plan_and_scan(), SCAN_CANCELLED);
    EXPECT_EQ(machine.ports().bytes_to(DATA_PORT), (std::vector<uint8_t>{0x00, 0x00})) << "attach and release only";
    const std::string& console = machine.console();
    EXPECT_NE(console.find("[Vantu]: \e[31m緊急停止しました.\e[m\r\n"), std::string::npos);
    EXPECT_EQ(console.find("\e[>1h"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(job.output.file_name));
}

TEST(ScanEdges, OnlyTheFirstKeyDecidesTheEmergencyStop)
{
    // SPACE then ESC pressed while the attach waits for its retrace: SPACE is
    // first, so no stop; the buffer is emptied before the command block, so the
    // ESC behind it does not cancel the scan either.
    ScanJob job(QUALITY_HIGH, TONE_GREY, FORMAT_BMP, 16, 8, 4000, 4000);
    ScanMachine machine("sim");
    machine.ports().once_on_read(0x00A0, [&] {
        machine.machine().keyboard().press(0x3420, 0);
        machine.machine().keyboard().press(0x001B, 0);
    });
    EXPECT_EQ(job.plan_and_scan(), 0);
    EXPECT_EQ(machine.console().find("緊急停止しました"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(job.output.file_name));
}

TEST(ScanEdges, NoScannerAtTheAddress)
{
    struct Case {
        const char* scanner;
        const char* message;
        std::vector<uint8_t> data_writes; // nothing is released after a failed attach
    } cases[] = {
        {"none", "\e*[Vantu]: Ｉ／Ｏアドレスを確認して下さい.\r\n", {}},
        {"sim,unplugged", "\e*[Vantu]: スキャナまたはＡＣアダプタの接続を確認して下さい.\e[m\r\n", {0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scanner);
        ScanJob job(QUALITY_HIGH, TONE_GREY, FORMAT_BMP, 16, 8, 4000, 4000);
        ScanMachine machine(c.scanner);
        EXPECT_EQ(job.plan_and_scan(), -1);
        EXPECT_NE(machine.console().find(c.message), std::string::npos);
        EXPECT_EQ(machine.ports().bytes_to(DATA_PORT), c.data_writes);
        const auto control = machine.ports().bytes_to(STATUS_PORT);
        EXPECT_EQ(std::count(control.begin(), control.end(), 0x81), c.data_writes.size() ? 1 : 0);
    }
}

TEST(ScanEdges, MessagesOfACompleteBmpScanInOrder)
{
    // A key other than ESC first in the buffer is no emergency stop.
    ScanJob job(QUALITY_HIGH, TONE_COLOUR, FORMAT_BMP, 24, 16, 4000, 4000);
    ScanMachine machine("sim", "SPACE");
    ASSERT_EQ(job.plan_and_scan(), 0);
    const std::string& console = machine.console();
    const char* in_order[] = {
        "[Vantu]: \e[36m[ESC] を押し続けると緊急停止できます.\e[m\r\n",
        "\e*\e[>1h",
        "[Vantu]: 読み取り中です.\r\n",
        "[Vantu]: \e[36m[ESC] で中止できます.\e[m\r\n",
        "[Vantu]: \e[32m緑色\e[mを走査します.\e[1A\r\n",
        "[Vantu]: \e[32m緑色\e[m : 残り  0 %\e[0J\e[1A\r\n",
        "[Vantu]: \e[31m赤色\e[mを走査します.\e[1A\r\n",
        "[Vantu]: \e[36m青色\e[mを走査します.\e[1A\r\n",
        "[Vantu]: \e[36m青色\e[m : 残り  0 %\e[0J\e[1A\r\n",
        "\e*\e[>1l",
        "[Vantu]: ＢＭＰファイルを作成中です.\r\n",
        "[Vantu]: 終わりました\r\n",
    };
    std::size_t at = 0;
    for (const char* text : in_order) {
        const std::size_t found = console.find(text, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << text;
        at = found + 1;
    }
    EXPECT_EQ(console.find("中断しました"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(job.output.file_name));
}

TEST(ScanEdges, ScannerThatStopsAnsweringEndsTheRun)
{
    // The scanner stops for good in the middle of the first pass: the passes
    // stop, the screen comes back, the run says so, releases and returns -1,
    // and no writer runs.
    ScanJob job(QUALITY_HIGH, TONE_COLOUR, FORMAT_BMP, 24, 16, 4000, 4000);
    ScanMachine machine("sim,stall=1000");
    EXPECT_EQ(job.plan_and_scan(), -1);
    const std::string& console = machine.console();
    EXPECT_NE(console.find("\e*\e[>1l[Vantu]: スキャナが応答しません.\r\n"), std::string::npos);
    EXPECT_EQ(console.find("中断しました"), std::string::npos);
    EXPECT_EQ(console.find("作成中です"), std::string::npos);
    EXPECT_EQ(console.find("赤色"), std::string::npos) << "no later pass starts";
    EXPECT_FALSE(std::filesystem::exists(job.output.file_name));
}

} // namespace
} // namespace vantu
