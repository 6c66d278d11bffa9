// The nearest-dot and bilinear line resampling of the scan passes.
#include "src/scan/line_resample.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// Code for the wider vector unit (AVX2) is built into a function of its own
// and taken only where the processor has the unit (src/driver/vector_unit.h).
#if defined(VANTU_X86_TARGETS)
#include <immintrin.h>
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
// The vector steps of the vertical blend all compute the numerator the same
// way, as one multiply-add of 16-bit pairs: ha and hb are taken less 32768
// (so that they fit signed 16-bit lanes, the flip of their top bit), and
// (ha - 32768) fy + (hb - 32768) gy + 32768 x 255 is the numerator, since
// fy + gy = 255. The quotient is then taken in single precision, as a product
// (a division takes several times as long): the numerator (below 2^24) is
// exact there, and RECIPROCAL lies within 1.2e-9 of 1/65025 relative to it. An
// exact multiple k x 65025 therefore gives k, as its product is less than
// 256 x 1.2e-9 from k, far less than half a unit in the last place; any other
// numerator's quotient lies at least 1/65025 below the next integer, more than
// half a unit in the last place of any value below 256 (2^-17) and that error
// together, so its product stays below that integer. Truncating the product
// gives the byte of the division for every numerator.
constexpr int16_t TOP_BIT = static_cast<int16_t>(0x8000); // flips 0..65535 to -32768..32767
constexpr int32_t FLIP_BACK = 32768 * 255;                // what the flips took from the numerator

// fy for ha in the low half, gy for hb in the high half of each 32-bit pair.
int32_t weight_pair(uint32_t wa, uint32_t wb) { return static_cast<int32_t>((wb << 16) | wa); }

constexpr float RECIPROCAL = 1.0f / 65025.0f; // 1/65025 rounded to single precision

// Eight dots at a time from dot i on, as long as eight are left. Returns the
// first dot not made.
uint32_t blend_vertical_sse2(const uint16_t* ha, const uint16_t* hb, uint32_t wa, uint32_t wb, uint32_t i,
                             uint32_t width, uint8_t* out)
{
    const __m128i weights = _mm_set1_epi32(weight_pair(wa, wb));
    const __m128i flip = _mm_set1_epi16(TOP_BIT);
    const __m128i flip_back = _mm_set1_epi32(FLIP_BACK);
    const __m128 reciprocal = _mm_set1_ps(RECIPROCAL);
    for (; i + 8 <= width; i += 8) {
        const __m128i a = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ha + i)), flip);
        const __m128i b = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(hb + i)), flip);
        const __m128i sum_0 = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a, b), weights), flip_back);
        const __m128i sum_1 = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(a, b), weights), flip_back);
        const __m128i q_0 = _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(sum_0), reciprocal));
        const __m128i q_1 = _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(sum_1), reciprocal));
        const __m128i words = _mm_packs_epi32(q_0, q_1);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(words, words));
    }
    return i;
}
#endif

#if defined(VANTU_X86_TARGETS)
// The same sixteen dots at a time. The unpacks and packs work within each
// 128-bit half, so the halves come out as dots 0..7 and 8..15 and one
// permutation puts their bytes side by side.
VANTU_TARGET("avx2")
uint32_t blend_vertical_avx2(const uint16_t* ha, const uint16_t* hb, uint32_t wa, uint32_t wb, uint32_t i,
                             uint32_t width, uint8_t* out)
{
    const __m256i weights = _mm256_set1_epi32(weight_pair(wa, wb));
    const __m256i flip = _mm256_set1_epi16(TOP_BIT);
    const __m256i flip_back = _mm256_set1_epi32(FLIP_BACK);
    const __m256 reciprocal = _mm256_set1_ps(RECIPROCAL);
    for (; i + 16 <= width; i += 16) {
        const __m256i a = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(ha + i)), flip);
        const __m256i b = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(hb + i)), flip);
        const __m256i sum_0 = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), weights), flip_back);
        const __m256i sum_1 = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), weights), flip_back);
        const __m256i q_0 = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(sum_0), reciprocal));
        const __m256i q_1 = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(sum_1), reciprocal));
        const __m256i words = _mm256_packs_epi32(q_0, q_1);
        const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm256_castsi256_si128(bytes));
    }
    return i;
}
#endif

} // namespace

void blend_vertical(const uint16_t* ha, const uint16_t* hb, uint8_t fy, uint16_t width, uint8_t* out)
{
    blend_vertical(ha, hb, fy, width, out, vector_unit_available());
}

void blend_vertical(const uint16_t* ha, const uint16_t* hb, uint8_t fy, uint16_t width, uint8_t* out,
                    [[maybe_unused]] VectorUnit unit)
{
    const uint32_t wa = fy;
    const uint32_t wb = 255u - fy;
    unit = std::min(unit, vector_unit_available());
    uint32_t i = 0;
#if defined(VANTU_X86_TARGETS)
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
