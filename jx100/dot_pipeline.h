// From a dot's 8-bit value to the sample the scanner sends: brightness, tone
// curve, then the data depth.
//
// Brightness (the ESC L value b, taken within -3..+3) adds 16 (b + 3), capped at
// 255, so b = -3 leaves the value as it is. The tone curve is chosen by the
// z mode:
//   1 (the default) identity;
//   0  lifted mid-tones:    v (765 - v) / 510    (128 gives 159);
//   16 strongly lifted:     v (510 - v) / 255    (128 gives 191);
//   32 darkened mid-tones:  v (255 + v) / 510    (128 gives 96);
//   2  hard contrast:       2 v - 128, within 0..255 (for line art);
//   any other z mode: identity.
// Every curve keeps 0 at 0 and 255 at 255 and never falls. The depth then
// gives the sample: 8 and 6 the top six bits (v >> 2), 4 the top four (v >> 4),
// 1 one bit (1 for v >= 128). Any other depth is treated as 8.
#pragma once

#include <array>
#include <cstdint>

namespace vantu::jx100 {

// The grey of a dot: (299 R + 587 G + 114 B) / 1000, truncated.
uint8_t grey_value(uint8_t r, uint8_t g, uint8_t b);

// The tone curve of z mode `z_mode` at v.
uint8_t tone_curve(uint8_t z_mode, uint8_t v);

// The sample width of a depth: 6, 4 or 1 bits (8 and 6 both send 6 bits).
unsigned sample_bits(uint8_t depth);

class DotPipeline {
public:
    DotPipeline(int8_t brightness, uint8_t z_mode, uint8_t depth);
    // The sample sent for the dot value v.
    uint8_t sample(uint8_t v) const { return m_table[v]; }

private:
    std::array<uint8_t, 256> m_table{}; // sample for every dot value
};

} // namespace vantu::jx100
