// Packing one line of samples into a data block.
#include "jx100/block_packing.h"

#include <algorithm>

namespace vantu::jx100 {

namespace {

// Sample k of the line, or the pad beyond it.
uint8_t sample_at(const std::vector<uint8_t>& s, std::size_t k, uint8_t pad) { return k < s.size() ? s[k] : pad; }

// Byte k of the packed line at depth Depth (4, 1, or any other: one sample per byte).
template <uint8_t Depth> uint8_t packed_byte(const std::vector<uint8_t>& s, std::size_t k, uint8_t pad)
{
    if constexpr (Depth == 4) {
        return static_cast<uint8_t>((sample_at(s, 2 * k, pad) << 4) | (sample_at(s, 2 * k + 1, pad) & 0x0F));
    } else if constexpr (Depth == 1) {
        uint8_t b = 0;
        for (std::size_t bit = 0; bit < 8; ++bit)
            b = static_cast<uint8_t>((b << 1) | (sample_at(s, 8 * k + bit, pad) & 1));
        return b;
    } else {
        return static_cast<uint8_t>(sample_at(s, k, pad) << 2);
    }
}

// The data words (and at depth 1 with an odd length the trailing byte) into
// out[2..], which has room for them: the depth is chosen once per block, not
// per byte.
template <uint8_t Depth>
void pack_data(std::vector<BlockItem>& out, const std::vector<uint8_t>& samples, uint8_t pad, uint16_t length)
{
    const std::size_t words = length >> 1;
    BlockItem* item = out.data() + 2;
    for (std::size_t m = 0; m < words; ++m) {
        const uint8_t high = packed_byte<Depth>(samples, 2 * m, pad);
        const uint8_t low = packed_byte<Depth>(samples, 2 * m + 1, pad);
        item[m] = {BlockItem::Kind::Word, static_cast<uint16_t>((high << 8) | low)};
    }
    if (Depth == 1 && (length & 1) != 0)
        item[words] = {BlockItem::Kind::Byte, packed_byte<1>(samples, length - 1u, pad)};
}

} // namespace

uint16_t natural_length(uint8_t depth, uint32_t dots)
{
    uint64_t bytes = dots;
    if (depth == 4)
        bytes = (uint64_t{dots} + 1) / 2;
    else if (depth == 1)
        bytes = (uint64_t{dots} + 7) / 8;
    return static_cast<uint16_t>(std::min<uint64_t>(bytes, 0xFFFF));
}

void pack_block(std::vector<BlockItem>& out, const std::vector<uint8_t>& samples, uint8_t pad, uint8_t depth,
                uint16_t length, uint8_t status)
{
    const bool trailing = depth == 1 && (length & 1) != 0;
    out.resize(2 + (std::size_t{length} >> 1) + (trailing ? 1 : 0));
    out[0] = {BlockItem::Kind::Word, status};
    out[1] = {BlockItem::Kind::Word, static_cast<uint16_t>((length >> 8) | (length << 8))};
    switch (depth) {
    case 4: pack_data<4>(out, samples, pad, length); break;
    case 1: pack_data<1>(out, samples, pad, length); break;
    default: pack_data<8>(out, samples, pad, length); break;
    }
}

} // namespace vantu::jx100
