// The live display of the first pass: fitting the view to the screen, the
// record's offset tables and level map, and drawing one band of blocks.
#include "src/scan/live_display.h"

#include <algorithm>

#include "src/pc98/vram.h"

namespace vantu {

namespace {

constexpr uint16_t MAX_INPUT_LEVELS = 256; // one level-map entry per byte value

} // namespace

PreviewView live_fit_view(PreviewView view, uint16_t width)
{
    // Clamped before the early return, so a view that is not displayed also leaves with at most
    // 256 input levels.
    view.input_levels = std::min(view.input_levels, MAX_INPUT_LEVELS);
    const bool known_orientation = view.orientation == VIEW_ACROSS || view.orientation == VIEW_UPWARDS;
    // Testing the first block here keeps the subtractions below from going negative and wrapping
    // in 16 bits; at least one column and one row are left.
    if (!known_orientation || view.first_block_col >= SCREEN_BLOCK_COLUMNS ||
        view.first_block_row >= SCREEN_BLOCK_ROWS) {
        view.display_flags |= VIEW_NO_DISPLAY;
        return view;
    }
    const uint16_t columns_left = static_cast<uint16_t>(SCREEN_BLOCK_COLUMNS - view.first_block_col);
    const uint16_t rows_left = static_cast<uint16_t>(SCREEN_BLOCK_ROWS - view.first_block_row);
    // Blocks of one band run along the line, bands across the lines.
    const uint16_t along = view.orientation == VIEW_ACROSS ? columns_left : rows_left;
    const uint16_t across = view.orientation == VIEW_ACROSS ? rows_left : columns_left;
    // Only whole blocks of the line count, so live_put_line never reads past its width: 100 dots
    // give at most 12 blocks, and the last 4 dots are not shown.
    view.blocks_per_band = std::min({view.blocks_per_band, along, static_cast<uint16_t>(width / 8)});
    view.bands = std::min(view.bands, across);
    return view;
}

void live_setup(PreviewView view, LiveDisplay* live)
{
    *live = LiveDisplay{};
    live->blocks_per_band = static_cast<uint8_t>(view.blocks_per_band);
    if (view.orientation == VIEW_UPWARDS) {
        // A line's first dot at the bottom of its block column, bands to the right.
        live->block_column = static_cast<uint8_t>(view.first_block_col);
        // The band starts at its lowest block and climbs: first row 2 with 5 blocks starts at row
        // 6 and ends at row 2.
        live->block_row = static_cast<uint8_t>(view.first_block_row + view.blocks_per_band - 1);
        live->column_step = 0;
        live->row_step = -1;
        for (uint8_t j = 0; j < 8; ++j) {
            // Dot 0 lands in the block's bottom row (offset 56) and dot 7 in its top row (0),
            // while the line within the band picks the column.
            live->dot_offsets[j] = static_cast<uint8_t>(56 - 8 * j);
            live->line_offsets[j] = j;
        }
    } else {
        // Lines left to right, bands downwards.
        live->block_column = static_cast<uint8_t>(view.first_block_col);
        live->block_row = static_cast<uint8_t>(view.first_block_row);
        live->column_step = 1;
        live->row_step = 0;
        for (uint8_t j = 0; j < 8; ++j) {
            live->dot_offsets[j] = j;
            live->line_offsets[j] = static_cast<uint8_t>(8 * j);
        }
    }

    uint32_t a = view.display_levels;
    uint32_t b = view.input_levels;
    // With more display than input levels both counts drop by one so that the top level maps to
    // the top: 4 levels onto 16 give 0, 5, 10, 15. Otherwise the input range is cut into equal
    // steps: 256 onto 16 sends 255 to 15. A single input level can leave b at 0, hence the test in
    // the loop.
    if (view.display_levels > view.input_levels) {
        a -= 1;
        b -= 1;
    }
    const uint16_t levels = std::min(view.input_levels, MAX_INPUT_LEVELS);
    for (uint32_t k = 0; k < levels; ++k)
        live->level_map[k] = b == 0 ? 0 : static_cast<uint16_t>((k * a) / b);
}

void live_put_line(const LiveDisplay* live, const PreviewView& view, const uint8_t* line, uint32_t n,
                   unsigned line_in_band, uint8_t* band)
{
    const uint32_t dots = 8u * live->blocks_per_band;
    const bool as_is = view.dither == 0 && view.display_levels == view.input_levels;
    const uint8_t line_offset = live->line_offsets[line_in_band & 7u];
    for (uint32_t k = 0; k < dots; ++k) {
        const uint8_t d = line[k];
        uint8_t level;
        if (view.dither != 0) {
            const uint8_t v = static_cast<uint8_t>(live->level_map[d]);
            // Halves the level and spreads the lost half over a checkerboard: an odd v gains 1
            // where n and k differ in parity, so 5 becomes 2 or 3 on alternate dots, while 4 stays
            // 2.
            level = static_cast<uint8_t>((v >> 1) + (v & (n ^ k) & 1u));
        } else {
            level = as_is ? d : static_cast<uint8_t>(live->level_map[d]);
        }
        band[BLOCK_BYTES * (k / 8) + line_offset + live->dot_offsets[k % 8]] = level;
    }
}

void live_draw_band(LiveDisplay* live, const uint8_t* band)
{
    int column = live->block_column;
    int row = live->block_row;
    for (unsigned b = 0; b < live->blocks_per_band; ++b) {
        // Blocks off the screen are skipped but still stepped over; the int positions let a row
        // fall below 0 without wrapping.
        if (column >= 0 && column < SCREEN_BLOCK_COLUMNS && row >= 0 && row < SCREEN_BLOCK_ROWS)
            vram_put_block(static_cast<uint8_t>(column), static_cast<uint8_t>(row), band + BLOCK_BYTES * b);
        column += live->column_step;
        row += live->row_step;
    }
    // The next band lies at right angles to the block step: an upward view (row step -1) moves one
    // column right, the other (column step 1) one row down. It starts from the stored position, as
    // the local one has run to the band's end.
    live->block_column = static_cast<uint8_t>(live->block_column - live->row_step);
    live->block_row = static_cast<uint8_t>(live->block_row + live->column_step);
}

} // namespace vantu
