// The live display of the first pass on the graphics screen.
//
// While a scan runs, its first pass is drawn onto the graphics planes band by
// band: eight output lines are gathered into a band buffer of 64-byte blocks
// (8 x 8 pixels each, row-major) and then put on the screen one block after the
// other. Orientation 1 lays lines left to right and bands downwards; orientation 4
// runs lines up the screen and bands to the right (the trial read's layout).
#pragma once

#include <array>
#include <cstdint>

#include "src/driver/scan_settings.h"

namespace vantu {

inline constexpr uint16_t VIEW_NO_DISPLAY = 0x08; // display flags bit 3: nothing is drawn
inline constexpr uint16_t VIEW_ACROSS = 1;        // orientation: lines left to right
inline constexpr uint16_t VIEW_UPWARDS = 4;       // orientation: lines up the screen
inline constexpr uint16_t SCREEN_BLOCK_COLUMNS = 80; // 8-dot block columns of the screen
inline constexpr uint16_t SCREEN_BLOCK_ROWS = 50;    // 8-line block rows of the screen
inline constexpr std::size_t BLOCK_BYTES = 64;       // one 8 x 8 block, a byte per pixel

struct LiveDisplay {
    uint8_t block_column = 0;    // screen byte column of the next band's first block
    uint8_t block_row = 0;       // screen block row of the next band's first block
    uint8_t blocks_per_band = 0; // from the view
    int8_t column_step = 0;      // added to the column after each block of a band
    int8_t row_step = 0;         // added to the row after each block of a band
    std::array<uint8_t, 8> dot_offsets{};  // where dot j of an 8-dot group goes in a block
    std::array<uint8_t, 8> line_offsets{}; // where line r of a band goes in a block
    std::array<uint16_t, 256> level_map{}; // display level per input value (low byte used)
};

// The view as the passes may use it for an image `width` dots wide: the corner
// block, blocks per band and bands are cut so that every band and every block
// stays on the 80 x 50 block screen and no band reads beyond the line's dots.
// A corner off the screen or an orientation other than 1 and 4 sets the
// no-display flag. Input levels above 256 are cut to 256. Never fails.
PreviewView live_fit_view(PreviewView view, uint16_t width);

// Fills the record from the view: corner block, steps, offset tables and the
// level map (map[k] = k a / b for the k below the input levels; entries above
// stay 0, an input-level count that would divide by 0 maps everything to 0).
// Give it a view from live_fit_view(). Never fails.
void live_setup(PreviewView view, LiveDisplay* live);

// Puts the first 8 x blocks_per_band dots of output line n (1-based) into the
// band buffer as line `line_in_band` (0..7) of the band, after the level map:
// with dither 0 each dot d becomes map[d] (low byte), or stays as it is when the
// view's display levels equal its input levels; with dither each dot k becomes
// (v >> 1) + (v AND (n XOR k) AND 1), v = map[d] (low byte). `line` must hold at
// least that many dots (live_fit_view sees to it).
void live_put_line(const LiveDisplay* live, const PreviewView& view, const uint8_t* line, uint32_t n,
                   unsigned line_in_band, uint8_t* band);

// Puts the band's blocks (64 bytes each, blocks_per_band of them) on the screen
// from the record's corner block, stepping per block, then moves the record on
// to the next band. A block that would fall off the screen is not drawn.
void live_draw_band(LiveDisplay* live, const uint8_t* band);

} // namespace vantu
