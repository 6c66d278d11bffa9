// Making one output line from scanner lines: the nearest dot, or the bilinear
// blend of two neighbouring dots of two neighbouring scanner lines.
//
// The bilinear blend is made in the formula's own two steps: the horizontal
// blend of a scanner line for every output dot, once per scanner line read,
// and the vertical blend of the two lines' horizontal blends, once per output
// line. An enlargement makes several output lines from the same two scanner
// lines, so the per-line work is the vertical step alone: two multiplications
// and a division per dot over plain arrays.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/driver/vector_unit.h"
#include "src/scan/x_map.h"

namespace vantu {

// out[i] = line[map.index[i]] for every entry of the map. `line` holds the 801
// bytes of a scanner line (every map index lies within them).
void resample_nearest(const uint8_t* line, const XMap& map, uint16_t width, uint8_t* out);

// The horizontal blend of one scanner line (801 bytes) for `width` output dots:
// with x = map.index[i], f = map.fraction[i] and g = 255 - f,
//   h[i] = line[x] g + line[x + 1] f, 0..65025.
// Where the processor has SSE2, eight dots are made at a time in 16-bit lanes.
void blend_horizontal(const uint8_t* line, const XMap& map, uint16_t width, uint16_t* h);

// The vertical blend of the horizontal blends ha of scanner line s + 1 and hb of
// line s, fy the weight of line s + 1 (0..254) and gy = 255 - fy:
//   out[i] = (ha[i] fy + hb[i] gy) / 65025, truncated,
// which with h as above is the bilinear formula
//   ((a[x] g + a[x+1] f) fy + (b[x] g + b[x+1] f) gy) / 65025
// in 32-bit unsigned arithmetic. The numerator is below 2^24; where the
// processor has SSE2 the quotient of four dots at a time is taken in single
// precision as the product by the reciprocal, which never reaches the next
// integer and gives an exact multiple of 65025 exactly (line_resample.cpp), so
// truncating it gives the same byte.
// Where the processor has AVX2 as well, sixteen dots are taken at a time the
// same way (the vertical blend is the largest part of the passes' computing).
void blend_vertical(const uint16_t* ha, const uint16_t* hb, uint8_t fy, uint16_t width, uint8_t* out);

// blend_vertical with at most `unit` (a unit above the available one is taken
// as the available one), so that every way of computing it can be checked.
void blend_vertical(const uint16_t* ha, const uint16_t* hb, uint8_t fy, uint16_t width, uint8_t* out,
                    VectorUnit unit);

} // namespace vantu
