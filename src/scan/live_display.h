// The live display of the first pass on the graphics screen.
#pragma once

#include <array>
#include <cstdint>

#include "src/driver/scan_settings.h"

namespace vantu {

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

void live_setup(PreviewView view, LiveDisplay* live);
void live_draw_band(LiveDisplay* live, const uint8_t* band);

} // namespace vantu
