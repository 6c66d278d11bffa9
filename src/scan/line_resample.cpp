// The nearest-dot and bilinear line resampling of the scan passes.
#include "src/scan/line_resample.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vantu {

void resample_nearest(const uint8_t* line, const XMap& map, uint16_t width, uint8_t* out)
{
    const uint16_t* index = map.index.data();
    for (uint32_t i = 0; i < width; ++i)
        out[i] = line[index[i]];
}

void blend_horizontal(const uint8_t* line, const XMap& map, uint16_t width, uint16_t* h)
{
    const uint16_t* index = map.index.data();
    const uint8_t* fraction = map.fraction.data();
    for (uint32_t i = 0; i < width; ++i) {
        const uint32_t x = index[i];
        const uint32_t f = fraction[i];
        h[i] = static_cast<uint16_t>(line[x] * (255u - f) + line[x + 1] * f);
    }
}

void blend_vertical(const uint16_t* ha, const uint16_t* hb, uint8_t fy, uint16_t width, uint8_t* out)
{
    const uint32_t wa = fy;
    const uint32_t wb = 255u - fy;
    uint32_t i = 0;
#if defined(__SSE2__)
    // Eight dots at a time: the 16 x 16-bit products as 32-bit sums, the
    // quotients in single precision, packed back to bytes (all within 0..255).
    const __m128i weight_a = _mm_set1_epi16(static_cast<int16_t>(wa));
    const __m128i weight_b = _mm_set1_epi16(static_cast<int16_t>(wb));
    const __m128 divisor = _mm_set1_ps(65025.0f);
    for (; i + 8 <= width; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ha + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hb + i));
        const __m128i a_low = _mm_mullo_epi16(a, weight_a), a_high = _mm_mulhi_epu16(a, weight_a);
        const __m128i b_low = _mm_mullo_epi16(b, weight_b), b_high = _mm_mulhi_epu16(b, weight_b);
        const __m128i sum_0 = _mm_add_epi32(_mm_unpacklo_epi16(a_low, a_high), _mm_unpacklo_epi16(b_low, b_high));
        const __m128i sum_1 = _mm_add_epi32(_mm_unpackhi_epi16(a_low, a_high), _mm_unpackhi_epi16(b_low, b_high));
        const __m128i q_0 = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(sum_0), divisor));
        const __m128i q_1 = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(sum_1), divisor));
        const __m128i words = _mm_packs_epi32(q_0, q_1);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(words, words));
    }
#endif
    for (; i < width; ++i)
        out[i] = static_cast<uint8_t>((ha[i] * wa + hb[i] * wb) / 65025u);
}

} // namespace vantu
