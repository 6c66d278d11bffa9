// Making one output line from scanner lines: the nearest dot, or the bilinear
// blend of two neighbouring dots of two neighbouring scanner lines.
#pragma once

#include <cstdint>

#include "src/scan/x_map.h"

namespace vantu {

// out[k] = line[map.index[k]] for k = 0 .. width - 1. `line` holds the 801
// bytes of a scanner line (every map index lies within them).
void resample_nearest(const uint8_t* line, const XMap& map, uint16_t width, uint8_t* out);

// Scratch room of resample_bilinear: one vertical blend per scanner dot.
inline constexpr std::size_t BLEND_ENTRIES = 801;

// With a = scanner line s + 1 and b = line s (801 bytes each), fy the weight of
// a (0..254) and gy = 255 - fy, x = map.index[k], f = map.fraction[k], g = 255 - f:
//   out[k] = ((a[x] g + a[x+1] f) fy + (b[x] g + b[x+1] f) gy) / 65025
// in 32-bit unsigned arithmetic, truncated. It is computed as one vertical blend
// V[x] = a[x] fy + b[x] gy per scanner dot (into `blend`, BLEND_ENTRIES values)
// and then (V[x] g + V[x+1] f) / 65025 per output dot: the same integer before
// the single division, so the same result.
void resample_bilinear(const uint8_t* a, const uint8_t* b, uint8_t fy, const XMap& map, uint16_t width,
                       uint32_t* blend, uint8_t* out);

} // namespace vantu
