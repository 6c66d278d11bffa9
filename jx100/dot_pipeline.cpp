// Brightness, tone curves and depth of the scanner's samples.
#include "jx100/dot_pipeline.h"

#include <algorithm>

namespace vantu::jx100 {

namespace {

constexpr uint8_t Z_IDENTITY = 1;  // the default z mode
constexpr uint8_t Z_LIFT = 0;      // lifted mid-tones
constexpr uint8_t Z_CONTRAST = 2;  // hard contrast
constexpr uint8_t Z_STRONG = 16;   // strongly lifted mid-tones
constexpr uint8_t Z_DARK = 32;     // darkened mid-tones

} // namespace

uint8_t grey_value(uint8_t r, uint8_t g, uint8_t b)
{
    // The weights add up to 1000, so the result cannot exceed 255 and equal channels keep their
    // value.
    return static_cast<uint8_t>((299u * r + 587u * g + 114u * b) / 1000u);
}

uint8_t tone_curve(uint8_t z_mode, uint8_t v)
{
    const unsigned x = v;
    switch (z_mode) {
    case Z_LIFT: return static_cast<uint8_t>(x * (765 - x) / 510);
    case Z_STRONG: return static_cast<uint8_t>(x * (510 - x) / 255);
    case Z_DARK: return static_cast<uint8_t>(x * (255 + x) / 510);
    // Signed arithmetic is needed: below 64 the result is negative and must clamp to 0, where
    // unsigned would wrap to a huge value.
    case Z_CONTRAST: return static_cast<uint8_t>(std::clamp<int>(2 * static_cast<int>(x) - 128, 0, 255));
    case Z_IDENTITY:
    default: return v;
    }
}

unsigned sample_bits(uint8_t depth)
{
    switch (depth) {
    case 4: return 4;
    case 1: return 1;
    default: return 6;
    }
}

DotPipeline::DotPipeline(int8_t brightness, uint8_t z_mode, uint8_t depth)
{
    // Keeps b + 3 within 0..6, so the unsigned cast below cannot wrap.
    const int b = std::clamp<int>(brightness, -3, 3);
    const unsigned shift = 8 - sample_bits(depth);
    for (unsigned v = 0; v < 256; ++v) {
        // Brightness comes before the curve. With b = 0, z mode 0 and depth 4, v = 80 is lit to
        // 128, toned to 159 and stored as 159 >> 4 = 9.
        const uint8_t lit = static_cast<uint8_t>(std::min<unsigned>(v + 16u * static_cast<unsigned>(b + 3), 255));
        const uint8_t toned = tone_curve(z_mode, lit);
        m_table[v] = static_cast<uint8_t>(toned >> shift);
    }
}

} // namespace vantu::jx100
