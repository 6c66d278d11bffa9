// Three bytes per pixel from three planes, sixteen pixels at a time: with one
// byte shuffle per plane and output block where the processor has SSSE3, else
// with SSE2's unpacking.
#include "src/writers/pixel_interleave.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// The SSSE3 code is built into functions of their own and taken only where the
// processor has the unit (src/driver/vector_unit.h).
#if defined(VANTU_X86_TARGETS)
#include <immintrin.h>
#endif

namespace vantu {

namespace {

#if defined(__SSE2__)
// The 16 bytes of v in reverse order.
__m128i reversed(__m128i v)
{
    v = _mm_shuffle_epi32(v, 0x1B);                                  // the four 32-bit words reversed
    v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xB1), 0xB1);     // the halves of each word exchanged
    return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8)); // the bytes of each half exchanged
}

// Sixteen pixels from bytes 0..15 of each plane (15..0 backward): 48 bytes at
// out, nothing written beyond them.
template <ReadOrder order>
void interleave_sixteen(const uint8_t* first, const uint8_t* second, const uint8_t* third, uint8_t* out)
{
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(second));
    __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(third));
    if constexpr (order == ReadOrder::Backward) {
        a = reversed(a);
        b = reversed(b);
        c = reversed(c);
    }
    // Four bytes per pixel (first, second, third, 0), four pixels in each quad.
    const __m128i zero = _mm_setzero_si128();
    const __m128i ab_low = _mm_unpacklo_epi8(a, b), ab_high = _mm_unpackhi_epi8(a, b);
    const __m128i c_low = _mm_unpacklo_epi8(c, zero), c_high = _mm_unpackhi_epi8(c, zero);
    const __m128i quads[4] = {_mm_unpacklo_epi16(ab_low, c_low), _mm_unpackhi_epi16(ab_low, c_low),
                              _mm_unpacklo_epi16(ab_high, c_high), _mm_unpackhi_epi16(ab_high, c_high)};
    const __m128i pixel_0 = _mm_set1_epi64x(0xFFFFFF);        // the first pixel of a 64-bit half
    const __m128i pixel_1 = _mm_set1_epi64x(0xFFFFFF000000);  // the second, moved down next to it
    for (const __m128i& q : quads) {
        // Each 64-bit half closed up to the 6 bytes of its two pixels.
        const __m128i six = _mm_or_si128(_mm_and_si128(q, pixel_0), _mm_and_si128(_mm_srli_epi64(q, 8), pixel_1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), six); // its last 2 bytes are rewritten next
        const __m128i upper = _mm_srli_si128(six, 8);
        const uint32_t word = static_cast<uint32_t>(_mm_cvtsi128_si32(upper));
        const uint16_t half = static_cast<uint16_t>(_mm_extract_epi16(upper, 2));
        std::memcpy(out + 6, &word, sizeof word);
        std::memcpy(out + 10, &half, sizeof half);
        out += 12;
    }
}
#endif

#if defined(VANTU_X86_TARGETS)
// The byte shuffles that put sixteen pixels together: block k of the 48 output
// bytes takes byte `index` of plane p where it holds that plane's byte, nothing
// (0x80) elsewhere; backward, the planes' sixteen bytes are taken last first.
struct Shuffles {
    alignas(16) std::array<std::array<std::array<int8_t, 16>, 3>, 3> mask{}; // [block][plane][byte]
};

constexpr Shuffles shuffles(ReadOrder order)
{
    Shuffles s;
    for (int k = 0; k < 3; ++k)
        for (int p = 0; p < 3; ++p)
            for (int t = 0; t < 16; ++t) {
                const int g = 16 * k + t; // the output byte
                const int pixel = g / 3;
                const int index = order == ReadOrder::Forward ? pixel : 15 - pixel;
                s.mask[k][p][t] = static_cast<int8_t>(g % 3 == p ? index : 0x80);
            }
    return s;
}

template <ReadOrder order>
VANTU_TARGET("ssse3")
std::size_t interleave_ssse3(const uint8_t* first, const uint8_t* second, const uint8_t* third, std::size_t count,
                             uint8_t* out)
{
    static constexpr Shuffles s = shuffles(order);
    std::size_t done = 0;
    for (; done + 16 <= count; done += 16, out += 48) {
        const std::size_t at = order == ReadOrder::Forward ? done : count - done - 16;
        const __m128i planes[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(first + at)),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(second + at)),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(third + at))};
        for (int k = 0; k < 3; ++k) {
            __m128i block = _mm_setzero_si128();
            for (int p = 0; p < 3; ++p) {
                const __m128i mask = _mm_load_si128(reinterpret_cast<const __m128i*>(s.mask[k][p].data()));
                block = _mm_or_si128(block, _mm_shuffle_epi8(planes[p], mask));
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * k), block);
        }
    }
    return done;
}
#endif

template <ReadOrder order>
void interleave(const uint8_t* first, const uint8_t* second, const uint8_t* third, std::size_t count, uint8_t* out,
                [[maybe_unused]] VectorUnit unit)
{
    std::size_t done = 0; // pixels written
#if defined(VANTU_X86_TARGETS)
    if (unit >= VectorUnit::Ssse3) {
        done = interleave_ssse3<order>(first, second, third, count, out);
        out += 3 * done;
    }
#endif
#if defined(__SSE2__)
    for (; unit >= VectorUnit::Sse2 && done + 16 <= count; done += 16, out += 48) {
        // Forward the next sixteen bytes of each plane, backward the sixteen before the last taken.
        const std::size_t at = order == ReadOrder::Forward ? done : count - done - 16;
        interleave_sixteen<order>(first + at, second + at, third + at, out);
    }
#endif
    for (; done < count; ++done, out += 3) {
        const std::size_t k = order == ReadOrder::Forward ? done : count - 1 - done;
        out[0] = first[k];
        out[1] = second[k];
        out[2] = third[k];
    }
}

} // namespace

void interleave_three(const uint8_t* first, const uint8_t* second, const uint8_t* third, std::size_t count,
                      ReadOrder order, uint8_t* out)
{
    interleave_three(first, second, third, count, order, out, vector_unit_available());
}

void interleave_three(const uint8_t* first, const uint8_t* second, const uint8_t* third, std::size_t count,
                      ReadOrder order, uint8_t* out, VectorUnit unit)
{
    unit = std::min(unit, vector_unit_available());
    if (order == ReadOrder::Forward)
        interleave<ReadOrder::Forward>(first, second, third, count, out, unit);
    else
        interleave<ReadOrder::Backward>(first, second, third, count, out, unit);
}

} // namespace vantu
