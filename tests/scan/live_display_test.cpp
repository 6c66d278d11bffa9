// The live display's record, level map, dither and fitting to the screen.
#include <gtest/gtest.h>

#include <vector>

#include "src/scan/live_display.h"

namespace vantu {
namespace {

// Dither, level counts, orientation and corner keep the defaults of PreviewView. The tests below
// count on these being 31 display levels from 256 input levels, dithered, running across.
PreviewView scan_view(uint16_t blocks, uint16_t bands)
{
    PreviewView v;
    v.blocks_per_band = blocks;
    v.bands = bands;
    return v;
}

PreviewView trial_view(bool psf)
{
    // With psf the dots have two values and go through the level map alone, to 15 levels;
    // otherwise 64 values are dithered from 31 levels. The view is 50 blocks high and 80 bands
    // wide because the lines run upwards.
    PreviewView v;
    v.orientation = VIEW_UPWARDS;
    v.dither = psf ? 0 : 1;
    v.display_levels = psf ? 15 : 31;
    v.input_levels = psf ? 2 : 64;
    v.blocks_per_band = 50;
    v.bands = 80;
    return v;
}

TEST(LiveDisplay, RecordPerOrientation)
{
    // A dot's place in its 8 x 8 block is the sum of its dot offset and its line offset. Across,
    // dots step by 1 and lines by 8.
    LiveDisplay across;
    live_setup(scan_view(80, 50), &across);
    EXPECT_EQ(across.block_column, 0);
    EXPECT_EQ(across.block_row, 0);
    EXPECT_EQ(across.column_step, 1);
    EXPECT_EQ(across.row_step, 0);
    EXPECT_EQ(across.dot_offsets, (std::array<uint8_t, 8>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(across.line_offsets, (std::array<uint8_t, 8>{0, 8, 16, 24, 32, 40, 48, 56}));

    // Upwards the two roles swap: dot 0 lies in the bottom row at 56, and lines step to the right.
    // Blocks begin at row 49, which is blocks_per_band - 1, and go up by one each.
    LiveDisplay up;
    live_setup(trial_view(false), &up);
    EXPECT_EQ(up.block_column, 0);
    EXPECT_EQ(up.block_row, 49);
    EXPECT_EQ(up.column_step, 0);
    EXPECT_EQ(up.row_step, -1);
    EXPECT_EQ(up.dot_offsets, (std::array<uint8_t, 8>{56, 48, 40, 32, 24, 16, 8, 0}));
    EXPECT_EQ(up.line_offsets, (std::array<uint8_t, 8>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(LiveDisplay, LevelMaps)
{
    // With fewer display than input levels the map is k * display / input, rounded down: 255 * 31
    // / 256 gives 30, the highest of 31 levels.
    LiveDisplay scan;
    live_setup(scan_view(80, 50), &scan); // 31 levels from 256
    for (uint32_t k = 0; k < 256; ++k)
        EXPECT_EQ(scan.level_map[k], k * 31 / 256);
    EXPECT_EQ(scan.level_map[255], 30);

    LiveDisplay trial;
    live_setup(trial_view(false), &trial); // 31 levels from 64
    for (uint32_t k = 0; k < 64; ++k)
        EXPECT_EQ(trial.level_map[k], k * 31 / 64);

    // With more display than input levels the ends are matched instead, k * (15 - 1) / (2 - 1), so
    // 1 reaches 14. The other formula would stop at 7.
    LiveDisplay psf;
    live_setup(trial_view(true), &psf); // 15 levels from 2: display above input
    EXPECT_EQ(psf.level_map[0], 0);
    EXPECT_EQ(psf.level_map[1], 14);

    PreviewView one = scan_view(80, 50);
    one.display_levels = 2;
    one.input_levels = 1; // (levels - 1) would divide by zero
    LiveDisplay single;
    live_setup(one, &single);
    EXPECT_EQ(single.level_map[0], 0);
}

TEST(LiveDisplay, DitherSpreadsTheHalfSteps)
{
    // v = map[d] = 29 for d = 240, 30 for d = 255 (31 levels from 256).
    PreviewView view = scan_view(2, 1);
    // The 31 levels are half steps between 16 colours. An even v gives v / 2 everywhere, so 30 is
    // 15. An odd v alternates like a chessboard, so 29 is 14 or 15 depending on the parity of n ^
    // k.
    LiveDisplay live;
    live_setup(view, &live);
    // The filler 0xEE equals no expected colour, so a dot that was never written cannot pass.
    std::vector<uint8_t> band(2 * BLOCK_BYTES, 0xEE);
    for (uint32_t n = 1; n <= 2; ++n) {
        std::vector<uint8_t> line(16, 240);
        // Line numbers count from 1 and lines within the band from 0. For n = 2 and k = 9 the dot
        // lies at BLOCK_BYTES + 8 + 1 and gets 15, since 2 ^ 9 is odd.
        live_put_line(&live, view, line.data(), n, n - 1, band.data());
        for (uint32_t k = 0; k < 16; ++k)
            EXPECT_EQ(band[BLOCK_BYTES * (k / 8) + 8 * (n - 1) + k % 8], ((n ^ k) & 1) ? 15 : 14) << n << " " << k;
        line.assign(16, 255);
        live_put_line(&live, view, line.data(), n, n - 1, band.data());
        for (uint32_t k = 0; k < 16; ++k)
            EXPECT_EQ(band[BLOCK_BYTES * (k / 8) + 8 * (n - 1) + k % 8], 15);
    }
}

TEST(LiveDisplay, WithoutDitherEqualLevelsPassDotsThrough)
{
    PreviewView view = scan_view(1, 1);
    view.dither = 0;
    view.display_levels = 16;
    view.input_levels = 16;
    LiveDisplay live;
    live_setup(view, &live);
    std::vector<uint8_t> band(BLOCK_BYTES, 0);
    // 200 is outside the 16 levels and still arrives unchanged: with equal counts and no dither
    // the dots are neither mapped nor limited.
    const uint8_t line[8] = {0, 3, 7, 9, 12, 15, 200, 1};
    live_put_line(&live, view, line, 1, 0, band.data());
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(band[k], line[k]);

    view.display_levels = 15; // psf: level map only
    view.input_levels = 2;
    // The map is built by live_setup, so a change of the level counts in the view needs a new call
    // before the next line.
    live_setup(view, &live);
    const uint8_t bits[8] = {0, 1, 1, 0, 1, 0, 0, 1};
    live_put_line(&live, view, bits, 1, 3, band.data());
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(band[24 + k], bits[k] ? 14 : 0);
}

TEST(LiveDisplay, UpwardsLineFillsBlockColumnFromTheBottom)
{
    PreviewView view = trial_view(true);
    // Two blocks make a line of 16 dots, enough to show that the second block follows the first in
    // the band buffer although it lies above it on the screen.
    view.blocks_per_band = 2;
    LiveDisplay live;
    live_setup(view, &live);
    std::vector<uint8_t> band(2 * BLOCK_BYTES, 0xEE);
    const uint8_t bits[16] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    live_put_line(&live, view, bits, 3, 2, band.data());
    // Line 2 of the band is pixel column 2; dot 0 at the bottom row of block 0,
    // dot 15 at the top row of block 1.
    EXPECT_EQ(band[56 + 2], 14);
    EXPECT_EQ(band[48 + 2], 0);
    EXPECT_EQ(band[BLOCK_BYTES + 0 + 2], 14);
}

TEST(LiveDisplay, ViewIsFittedToTheScreen)
{
    // The screen is 80 x 50 blocks. Across, blocks are cut to 80 - col and bands to 50 - row;
    // upwards the two swap, so corner 75, 10 leaves 40 blocks and 5 bands. The line width limits
    // blocks to whole groups of eight dots: 20 / 8 = 2. Sizes in rows that are not shown are not
    // compared.
    struct Case {
        uint16_t orientation, col, row, blocks, bands, width;
        uint16_t want_blocks, want_bands;
        bool shown;
    } cases[] = {
        {VIEW_ACROSS, 0, 0, 80, 50, 640, 80, 50, true},    // the whole screen
        {VIEW_ACROSS, 70, 10, 80, 50, 640, 10, 40, true},  // corner moved: cut at the edges
        {VIEW_ACROSS, 0, 0, 200, 900, 65535, 80, 50, true}, // settings beyond the screen
        {VIEW_ACROSS, 0, 0, 80, 50, 20, 2, 50, true},       // no band reads beyond a 20-dot line
        {VIEW_UPWARDS, 0, 0, 50, 80, 400, 50, 80, true},    // the trial read
        {VIEW_UPWARDS, 75, 10, 50, 80, 400, 40, 5, true},
        {VIEW_ACROSS, 80, 0, 80, 50, 640, 80, 50, false},   // corner off the screen
        {VIEW_ACROSS, 0, 50, 80, 50, 640, 80, 50, false},
        {2, 0, 0, 80, 50, 640, 80, 50, false},              // no such orientation
    };
    for (const auto& c : cases) {
        PreviewView v = scan_view(c.blocks, c.bands);
        v.orientation = c.orientation;
        v.first_block_col = c.col;
        v.first_block_row = c.row;
        PreviewView fit = live_fit_view(v, c.width);
        EXPECT_EQ((fit.display_flags & VIEW_NO_DISPLAY) == 0, c.shown) << c.col << "," << c.row;
        if (c.shown) {
            EXPECT_EQ(fit.blocks_per_band, c.want_blocks) << c.col << "," << c.row;
            EXPECT_EQ(fit.bands, c.want_bands) << c.col << "," << c.row;
        }
    }
    PreviewView many = scan_view(80, 50);
    // The cap of 256 matches what a one-byte dot can index in the level map.
    many.input_levels = 4000;
    EXPECT_EQ(live_fit_view(many, 640).input_levels, 256);
}

} // namespace
} // namespace vantu
