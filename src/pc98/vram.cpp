// The four graphics planes: 8 x 8 blocks of pixel values and clearing.
#include "src/pc98/vram.h"

#include <cstring>

#include "machine/seam.h"

namespace vantu {

namespace {

constexpr unsigned BYTES_PER_LINE = 80;  // 640 dots, 8 per byte
constexpr unsigned BLOCK_COLUMNS = 80;   // byte columns xb
constexpr unsigned BLOCK_ROWS = 50;      // block rows yb (8 lines each)
constexpr uint64_t BIT_OF_EACH_BYTE = 0x0101010101010101ULL;
// Multiplying eight 0/1 bytes (pixel c in byte c) by this gathers them into
// the top byte with pixel c at bit 7 - c; no two partial products overlap.
constexpr uint64_t GATHER_LEFTMOST_FIRST = 0x8040201008040201ULL;

// Eight pixel bytes of one block row, pixel c in byte c.
uint64_t load_row(const uint8_t* p)
{
    uint64_t row = 0;
    for (unsigned c = 0; c < 8; ++c)
        row |= static_cast<uint64_t>(p[c]) << (8 * c);
    return row;
}

// The plane byte holding bit k of the eight pixels, leftmost pixel in bit 7.
uint8_t plane_byte(uint64_t row, unsigned k)
{
    return static_cast<uint8_t>((((row >> k) & BIT_OF_EACH_BYTE) * GATHER_LEFTMOST_FIRST) >> 56);
}

} // namespace

void vram_put_block(uint8_t xb, uint8_t yb, const uint8_t* pixels)
{
    // A block outside the screen is ignored, so no store can leave a plane.
    if (xb >= BLOCK_COLUMNS || yb >= BLOCK_ROWS)
        return;
    machine::Seam& s = machine::seam();
    uint8_t* planes[machine::plane_count];
    for (unsigned k = 0; k < machine::plane_count; ++k)
        planes[k] = s.plane(k);
    const unsigned d = xb + 8 * BYTES_PER_LINE * yb;
    for (unsigned r = 0; r < 8; ++r) {
        const uint64_t row = load_row(pixels + 8 * r);
        for (unsigned k = 0; k < machine::plane_count; ++k)
            planes[k][d + BYTES_PER_LINE * r] = plane_byte(row, k);
    }
}

void vram_clear()
{
    machine::Seam& s = machine::seam();
    for (unsigned k = 0; k < machine::plane_count; ++k)
        std::memset(s.plane(k), 0, machine::plane_bytes);
}

} // namespace vantu
