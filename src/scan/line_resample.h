// Making one output line from scanner lines: the nearest dot, or the bilinear
// blend of two neighbouring dots of two neighbouring scanner lines.
#pragma once

#include <cstdint>

#include "src/scan/x_map.h"

namespace vantu {

// out[i] = line[map.index[i]] for every entry of the map. `line` holds the 801
// bytes of a scanner line (every map index lies within them).
void resample_nearest(const uint8_t* line, const XMap& map, uint16_t width, uint8_t* out);

// The vertical blend at one scanner dot x, ready for the horizontal one:
// V[x] = a[x] fy + b[x] gy, kept as base = 255 V[x] and slope = V[x+1] - V[x],
// so that V[x] (255 - f) + V[x+1] f = base + slope f.
struct BlendEntry {
    int32_t base;  // 255 V[x], at most 255 x 65025
    int32_t slope; // V[x+1] - V[x], within -65025..65025
};

// Scratch room of resample_bilinear: one entry for each scanner dot a map may name.
inline constexpr std::size_t BLEND_ENTRIES = X_MAP_LAST_BILINEAR + 1;

// With a = scanner line s + 1 and b = line s (801 bytes each), fy the weight of
// a (0..254) and gy = 255 - fy, x = map.index[i], f = map.fraction[i], g = 255 - f:
//   out[i] = ((a[x] g + a[x+1] f) fy + (b[x] g + b[x+1] f) gy) / 65025
// in 32-bit unsigned arithmetic, truncated. It is computed as one vertical blend
// V[x] = a[x] fy + b[x] gy per scanner dot (into `blend`, BLEND_ENTRIES entries)
// and then (base + slope f) / 65025 per output dot: the numerator is the same
// integer as the formula's (0..16581375), so the result is the same.
void resample_bilinear(const uint8_t* a, const uint8_t* b, uint8_t fy, const XMap& map, uint16_t width,
                       BlendEntry* blend, uint8_t* out);

} // namespace vantu
