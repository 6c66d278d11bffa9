// Packing one line of samples into a data block.
#include "jx100/block_packing.h"

#include <algorithm>

namespace vantu::jx100 {

namespace {

// Sample k of the line, or the pad beyond it.
uint8_t sample_at(const std::vector<uint8_t>& s, std::size_t k, uint8_t pad) { return k < s.size() ? s[k] : pad; }

// Byte k of the packed line.
uint8_t packed_byte(const std::vector<uint8_t>& s, std::size_t k, uint8_t pad, uint8_t depth)
{
    switch (depth) {
    case 4:
        return static_cast<uint8_t>((sample_at(s, 2 * k, pad) << 4) | (sample_at(s, 2 * k + 1, pad) & 0x0F));
    case 1: {
        uint8_t b = 0;
        for (std::size_t bit = 0; bit < 8; ++bit)
            b = static_cast<uint8_t>((b << 1) | (sample_at(s, 8 * k + bit, pad) & 1));
        return b;
    }
    default:
        return static_cast<uint8_t>(sample_at(s, k, pad) << 2);
    }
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
    out.clear();
    out.reserve(std::size_t{length} / 2 + 3);
    out.push_back({BlockItem::Kind::Word, status});
    out.push_back({BlockItem::Kind::Word, static_cast<uint16_t>((length >> 8) | (length << 8))});
    const std::size_t words = length >> 1;
    for (std::size_t m = 0; m < words; ++m) {
        const uint8_t high = packed_byte(samples, 2 * m, pad, depth);
        const uint8_t low = packed_byte(samples, 2 * m + 1, pad, depth);
        out.push_back({BlockItem::Kind::Word, static_cast<uint16_t>((high << 8) | low)});
    }
    if (depth == 1 && (length & 1) != 0)
        out.push_back({BlockItem::Kind::Byte, packed_byte(samples, length - 1u, pad, 1)});
}

} // namespace vantu::jx100
