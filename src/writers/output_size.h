// Output-size estimate and the writers' progress line.
#pragma once

#include <cstdint>

#include "src/driver/scan_settings.h"

namespace vantu {

// The bytes the output file will take: for BMP exactly the file bmp_write makes
// (headers, palette for grey, padded rows); for RGB/Q0 the output drive's
// cluster size + W x H x 3. 0 for the format code 0 (nothing is written). A
// figure beyond 32 bits is given as 0xFFFFFFFF. Changes nothing.
uint32_t output_size(const ImageGeometry& geometry, const OutputSpec& output);
// Before a writer reads set `set` (1-based) of `sets`: prints " 残り%3u %\e[0J\r\n\e[1A"
// (raw console write) with the percentage that will remain once that set is
// written, when the whole percentage done changes with it; otherwise nothing.
// Prints nothing when sets is 0.
void writer_progress(uint16_t sets, uint16_t set);

} // namespace vantu
