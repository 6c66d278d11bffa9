// The scan passes: scanner lines resampled into image lines, stored in banks,
// drawn live, with progress messages and ESC.
//
// A colour scan (and grey from three passes) is three passes, green, red and
// blue, each a full sweep of the frame; a one-channel scan is one pass. Each pass
// makes H + 1 rows: every row fetches the scanner lines it needs and makes an
// output line; rows 1 .. H are stored (BMP lines from their last dot to their
// first, RGB/Q0 lines forwards) when the format code is not 0; the first pass is
// drawn live; every row reports progress and then polls ESC.
#pragma once

#include <cstdint>

#include "src/driver/scan_settings.h"
#include "src/scan/pass_messages.h"
#include "src/scanner/command_block.h"

namespace vantu {

inline constexpr int16_t PASSES_DONE = 0;
inline constexpr int16_t PASSES_CANCELLED = 24;  // ESC: the scanner got CAN, the partly filled bank is not written
inline constexpr int16_t PASSES_NO_ANSWER = -1;  // a wait inside a block ran out: stopped at once
inline constexpr int16_t PASSES_NO_BANK = -2;    // the bank table cannot take the image: the scanner got CAN

// Each returns 0 (complete), 24 (ESC) or -1 (the scanner stopped answering);
// -2 when the bank table has no bank for bytes that are to be stored. All
// working buffers are taken once per call and given back on every return.
// scan_loop_normal takes for each output dot the nearest scanner dot at or
// before it, and for each line the scanner line at or before it; scan_loop_high
// blends two dots of two lines with weights out of 255.
int16_t scan_loop_normal(ScanMode mode, ImageGeometry geometry, ScanRatios ratios, PreviewView view, OutputSpec output);
int16_t scan_loop_high(ScanMode mode, ImageGeometry geometry, ScanRatios ratios, PreviewView view, OutputSpec output);

} // namespace vantu
