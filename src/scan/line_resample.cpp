// The nearest-dot and bilinear line resampling of the scan passes.
#include "src/scan/line_resample.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// AVX2 code is built into its own functions and taken only where the processor
// has it (vector_unit_available()); the rest of the program keeps the build's
// baseline instruction set.
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VANTU_AVX2_TARGET __attribute__((target("avx2")))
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
    uint32_t i = 0;
#if defined(__SSE2__)
    // Eight dots at a time: the two neighbours of each dot are fetched as one
    // 16-bit word (line[x] the low byte on this little-endian processor), and
    // both products stay within 16 bits (255 x 255, their sum 65025).
    const __m128i low_byte = _mm_set1_epi16(0x00FF);
    const __m128i full_weight = _mm_set1_epi16(255);
    for (; i + 8 <= width; i += 8) {
        uint16_t pairs[8];
        for (uint32_t k = 0; k < 8; ++k)
            std::memcpy(&pairs[k], line + index[i + k], sizeof pairs[k]);
        const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pairs));
        const __m128i f = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(fraction + i)),
                                            _mm_setzero_si128());
        const __m128i g = _mm_sub_epi16(full_weight, f);
        const __m128i here = _mm_and_si128(words, low_byte);
        const __m128i next = _mm_srli_epi16(words, 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(h + i),
                         _mm_add_epi16(_mm_mullo_epi16(here, g), _mm_mullo_epi16(next, f)));
    }
#endif
    for (; i < width; ++i) {
        const uint32_t x = index[i];
        const uint32_t f = fraction[i];
        h[i] = static_cast<uint16_t>(line[x] * (255u - f) + line[x + 1] * f);
    }
}

namespace {

#if defined(__SSE2__)
// Eight dots at a time from dot i on, as long as eight are left: the 16 x 16-bit
// products as 32-bit sums, the quotients in single precision, packed back to
// bytes (all within 0..255). Returns the first dot not made.
uint32_t blend_vertical_sse2(const uint16_t* ha, const uint16_t* hb, uint32_t wa, uint32_t wb, uint32_t i,
                             uint32_t width, uint8_t* out)
{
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
    return i;
}
#endif

#if defined(VANTU_AVX2_TARGET)
// The same sixteen dots at a time. The unpacks and packs work within each
// 128-bit half, so the two halves come out as dots 0..7 and 8..15 and one
// permutation puts their bytes side by side.
VANTU_AVX2_TARGET uint32_t blend_vertical_avx2(const uint16_t* ha, const uint16_t* hb, uint32_t wa, uint32_t wb,
                                               uint32_t i, uint32_t width, uint8_t* out)
{
    const __m256i weight_a = _mm256_set1_epi16(static_cast<int16_t>(wa));
    const __m256i weight_b = _mm256_set1_epi16(static_cast<int16_t>(wb));
    const __m256 divisor = _mm256_set1_ps(65025.0f);
    for (; i + 16 <= width; i += 16) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ha + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(hb + i));
        const __m256i a_low = _mm256_mullo_epi16(a, weight_a), a_high = _mm256_mulhi_epu16(a, weight_a);
        const __m256i b_low = _mm256_mullo_epi16(b, weight_b), b_high = _mm256_mulhi_epu16(b, weight_b);
        const __m256i sum_0 =
            _mm256_add_epi32(_mm256_unpacklo_epi16(a_low, a_high), _mm256_unpacklo_epi16(b_low, b_high));
        const __m256i sum_1 =
            _mm256_add_epi32(_mm256_unpackhi_epi16(a_low, a_high), _mm256_unpackhi_epi16(b_low, b_high));
        const __m256i q_0 = _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(sum_0), divisor));
        const __m256i q_1 = _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(sum_1), divisor));
        const __m256i words = _mm256_packs_epi32(q_0, q_1);
        const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm256_castsi256_si128(bytes));
    }
    return i;
}
#endif

} // namespace

VectorUnit vector_unit_available()
{
#if defined(VANTU_AVX2_TARGET)
    static const VectorUnit unit = __builtin_cpu_supports("avx2") ? VectorUnit::Avx2 : VectorUnit::Sse2;
    return unit;
#elif defined(__SSE2__)
    return VectorUnit::Sse2;
#else
    return VectorUnit::None;
#endif
}

void blend_vertical(const uint16_t* ha, const uint16_t* hb, uint8_t fy, uint16_t width, uint8_t* out)
{
    blend_vertical(ha, hb, fy, width, out, vector_unit_available());
}

void blend_vertical(const uint16_t* ha, const uint16_t* hb, uint8_t fy, uint16_t width, uint8_t* out,
                    VectorUnit unit)
{
    const uint32_t wa = fy;
    const uint32_t wb = 255u - fy;
    unit = std::min(unit, vector_unit_available());
    uint32_t i = 0;
#if defined(VANTU_AVX2_TARGET)
    if (unit >= VectorUnit::Avx2)
        i = blend_vertical_avx2(ha, hb, wa, wb, i, width, out);
#endif
#if defined(__SSE2__)
    if (unit >= VectorUnit::Sse2)
        i = blend_vertical_sse2(ha, hb, wa, wb, i, width, out);
#endif
    for (; i < width; ++i)
        out[i] = static_cast<uint8_t>((ha[i] * wa + hb[i] * wb) / 65025u);
}

} // namespace vantu
