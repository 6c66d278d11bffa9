// The command block: step search, quality codes, ratios, the y count limit and
// the 37 bytes on the data port.
#include <gtest/gtest.h>

#include <vector>

#include "common/scripted_ports.h"
#include "src/scanner/command_block.h"
#include "src/scanner/handshake.h"

namespace vantu {
namespace {

// The product is taken before the division by 25, in integers, so a row with r = 100 and h = 100
// must carry t = 400.
TEST(ResolutionSteps, EveryRowIsRTimesHOver25)
{
    for (const ResolutionStep& s : ResolutionSteps)
        EXPECT_EQ(s.t, s.r * s.h / 25) << s.t;
    // Pins two rows by position, so inserting or reordering rows fails here even if each product
    // still holds.
    EXPECT_EQ(ResolutionSteps[15].t, 400);
    EXPECT_EQ(ResolutionSteps[25].t, 800);
}

// Filled positionally below, so the field order here has to match the initialisers; swapping two
// fields of the same type would compile and quietly test something else.
struct BlockCase {
    // Becomes the suffix of the generated test name, so it must be unique and hold just letters,
    // digits and underscores.
    const char* name;
    uint16_t quality;
    uint32_t x_res, y_res; // dots per metre
    uint16_t start_y, height;
    // expected
    uint16_t x_step_t, y_step_t; // T of the steps chosen
    // Order xs, xr, ys, yr: the step's T over the request in dots per metre divided by 10 and
    // truncated, so 254 gives 25 and 999 gives 99.
    ScanRatios ratios;
    uint16_t y_start, y_count;
};

class CommandBlockCases : public ::testing::TestWithParam<BlockCase> {};

// Width and x start keep their defaults, since the cases vary only quality, resolution, y start
// and height.
TEST_P(CommandBlockCases, StepsRatiosAndArea)
{
    const BlockCase& c = GetParam();
    ScanMode mode;
    mode.quality_code = c.quality;
    mode.start_y = c.start_y;
    ImageGeometry g;
    g.height = c.height;
    g.x_res = c.x_res;
    g.y_res = c.y_res;
    ScanCommandBlock b;
    ScanRatios r;
    scan_parameters(mode, g, &b, &r);

    EXPECT_EQ(r.xs, c.ratios.xs);
    EXPECT_EQ(r.xr, c.ratios.xr);
    EXPECT_EQ(r.ys, c.ratios.ys);
    EXPECT_EQ(r.yr, c.ratios.yr);
    // The block carries the step as an r and h pair, so T is recomputed from the pair instead of
    // being read from a field.
    EXPECT_EQ(b.x_r * b.x_h / 25, c.x_step_t);
    EXPECT_EQ(b.y_r * b.y_h / 25, c.y_step_t);
    EXPECT_EQ(b.x_start, 0);
    // The x count equals T, one full scanner line at the chosen step; picking the wanted dots out
    // of it is left to the x map.
    EXPECT_EQ(b.x_count, c.x_step_t);
    EXPECT_EQ(b.y_start, c.y_start);
    EXPECT_EQ(b.y_count, c.y_count);
}

// The step is searched with the untruncated resolution: 4001 no longer fits step 400 and takes
// 800, although its ratio still says 400. High quality chooses between 400 and 800 here, while
// fast quality also takes steps such as 100 and 520. Requests above 8000 stay at step 800, and the
// ratio then enlarges.
INSTANTIATE_TEST_SUITE_P(
    Settings, CommandBlockCases,
    ::testing::Values(
        BlockCase{"qh_4000", QUALITY_HIGH, 4000, 4000, 0, 320, 400, 400, {400, 400, 400, 400}, 0, 321},
        BlockCase{"qh_4001_takes_800", QUALITY_HIGH, 4001, 4000, 0, 320, 800, 400, {800, 400, 400, 400}, 0, 321},
        BlockCase{"qh_low_request_takes_400", QUALITY_HIGH, 254, 1000, 0, 100, 400, 400, {400, 25, 400, 100}, 0,
                  401},
        BlockCase{"qv_5000_step_520", QUALITY_FAST, 5000, 5000, 0, 100, 520, 520, {520, 500, 520, 500}, 0, 105},
        BlockCase{"qv_1000_step_100", QUALITY_FAST, 1000, 999, 0, 100, 100, 100, {100, 100, 100, 99}, 0, 102},
        BlockCase{"qv_8001_step_800", QUALITY_FAST, 8001, 64000, 0, 100, 800, 800, {800, 800, 800, 6400}, 0, 13},
        BlockCase{"qv_64000_enlarges", QUALITY_FAST, 64000, 8000, 0, 100, 800, 800, {800, 6400, 800, 800}, 0, 101},
        BlockCase{"height_700_cut_to_bed", QUALITY_HIGH, 4000, 4000, 0, 700, 400, 400, {400, 400, 400, 400}, 0, 640},
        BlockCase{"start_100_room_540", QUALITY_HIGH, 4000, 4000, 100, 600, 400, 400, {400, 400, 400, 400}, 100,
                  540},
        BlockCase{"trial_read", QUALITY_TRIAL, 4000, 4000, 0, 640, 400, 400, {400, 400, 400, 400}, 0, 640},
        // A y start beyond the bed wraps the room: the count is not cut.
        BlockCase{"start_beyond_bed", QUALITY_HIGH, 4000, 4000, 700, 50, 400, 400, {400, 400, 400, 400}, 700, 51},
        // Fixed steps above the table are held at the last step.
        BlockCase{"fixed_step_beyond_table", 0x00FF, 4000, 4000, 0, 10, 800, 800, {800, 400, 800, 400}, 0, 21},
        // Below 10 dots per metre the ratio is 0; the block is still made.
        BlockCase{"resolution_below_10", QUALITY_FAST, 5, 5, 0, 2, 100, 100, {100, 0, 100, 0}, 0, 160}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

// Geometry plays no part in these checks, so a default one is passed.
TEST(CommandBlock, ModeFieldsGoIntoTheirBytes)
{
    struct Case {
        uint16_t brightness, z_mode, depth, channels, flags;
        int8_t brightness_sent;
        uint8_t colour, flag_byte;
    };
    // Brightness is sent as the setting minus 3, so 0, 3 and 6 become -3, 0 and 3. Three channels
    // give colour 1 and one channel gives 0. Only the low byte of the flags is sent: 0x8001
    // becomes 0x01, which drops the mirror bit because mirroring is done in the x map.
    for (Case c : {Case{0, 1, 8, 3, 0, -3, 1, 0}, Case{6, 16, 6, 1, 0x8001, 3, 0, 0x01},
                   Case{3, 32, 1, 1, 0x00FF, 0, 0, 0xFF}}) {
        ScanMode mode;
        mode.brightness = c.brightness;
        mode.z_mode = c.z_mode;
        mode.data_depth = c.depth;
        mode.scan_channels = c.channels;
        mode.mode_flags = c.flags;
        ScanCommandBlock b;
        ScanRatios r;
        scan_parameters(mode, ImageGeometry{}, &b, &r);
        EXPECT_EQ(b.brightness, c.brightness_sent);
        EXPECT_EQ(b.z_mode, c.z_mode);
        EXPECT_EQ(b.data_depth, c.depth);
        EXPECT_EQ(b.colour, c.colour);
        EXPECT_EQ(b.flags, c.flag_byte);
    }
}

// Runs from settings to port writes, so an error in either the calculation or the sending shows up
// here. Height 320 at equal ratios gives a y count of 321, sent low byte first as 0x41, 0x01, and
// brightness 0 becomes -3, sent as 0xFD.
TEST(CommandBlock, SendsThe37BytesOfTheFirstExample)
{
    testing::ScriptedPorts ports;
    scn_set_ports(0xD0, 0xD2);
    ScanMode mode;
    mode.quality_code = QUALITY_HIGH;
    mode.scan_channels = 3;
    mode.brightness = 0;
    mode.z_mode = 1;
    mode.data_depth = 8;
    ImageGeometry g;
    g.height = 320;
    g.x_res = g.y_res = 4000;
    ScanCommandBlock b;
    ScanRatios r;
    scan_parameters(mode, g, &b, &r);
    EXPECT_EQ(scn_send_parameters(b), 0);

    const std::vector<uint8_t> expected = {0x1B, 0x52, 0x64, 0x00, 0x64, 0x00, 0x1B, 0x48, 0x64, 0x64,
                                           0x1B, 0x41, 0x00, 0x00, 0x00, 0x00, 0x90, 0x01, 0x41, 0x01,
                                           0x1B, 0x44, 0x08, 0x1B, 0x43, 0x01, 0x1B, 0x4C, 0xFD, 0x1B,
                                           0x5A, 0x01, 0x1B, 0x42, 0x00, 0x1B, 0x47};
    EXPECT_EQ(ports.written_to(0xD2), expected);
    // Each byte: a status read, the byte, 0x81; nothing is read back.
    EXPECT_EQ(ports.log.size(), 3 * expected.size());
    EXPECT_EQ(ports.count(testing::PortAccess::In8, 0xD2), 0u);
}

// Bypasses scan_parameters and gives each field its own value, so a swapped field or byte order
// shows in the output; the first example cannot show this, as its x and y steps are equal.
TEST(CommandBlock, FieldOrderWithDistinctValues)
{
    testing::ScriptedPorts ports;
    scn_set_ports(0xD0, 0xD2);
    ScanCommandBlock b;
    b.x_r = 0x0102;
    b.y_r = 0x0304;
    b.x_h = 0x1105; // only the low byte is sent
    b.y_h = 0x2206;
    b.x_start = 0x0807;
    b.y_start = 0x0A09;
    b.x_count = 0x0C0B;
    b.y_count = 0x0E0D;
    b.data_depth = 0x0F;
    b.colour = 0x10;
    // Sent as its two's complement byte, 0xFF.
    b.brightness = -1;
    b.z_mode = 0x12;
    b.flags = 0x13;
    scn_send_parameters(b);
    EXPECT_EQ(ports.written_to(0xD2),
              (std::vector<uint8_t>{0x1B, 'R', 0x02, 0x01, 0x04, 0x03, 0x1B, 'H', 0x05, 0x06, 0x1B, 'A', 0x07,
                                    0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x1B, 'D', 0x0F, 0x1B, 'C', 0x10,
                                    0x1B, 'L', 0xFF, 0x1B, 'Z', 0x12, 0x1B, 'B', 0x13, 0x1B, 'G'}));
}

} // namespace
} // namespace vantu
