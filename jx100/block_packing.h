// One data block of the scanner, item by item as it goes out through the data
// port: the header word, the length word, the data words and, at depth 1 with an
// odd length, the trailing byte.
//
// Samples are packed into bytes by depth: at 8 and 6 one sample per byte in its
// top six bits; at 4 two per byte, the first in the high half; at 1 eight per
// byte, the first in bit 7. Each data word carries two bytes, the first in its
// high half. The length word goes out with its bytes exchanged: read as one
// 16-bit input, its low half (the byte at the data port) is the length's high byte.
#pragma once

#include <cstdint>
#include <vector>

namespace vantu::jx100 {

struct BlockItem {
    enum class Kind : uint8_t { Word, Byte };
    Kind kind;      // a 16-bit word (status bit 0x80) or a byte (status bit 0x40)
    uint16_t value; // as read from the data port
};

inline constexpr uint8_t HEADER_END = 0x20; // header status: the last block of a pass

// The length in bytes of a line of `dots` samples at `depth`: dots at 8 and 6
// (and any other depth), half of it rounded up at 4, an eighth rounded up at 1.
// Saturates at 0xFFFF.
uint16_t natural_length(uint8_t depth, uint32_t dots);

// Replaces `out` with the block: header word `status` (high byte 0), the length
// word for `length`, length >> 1 data words, and at depth 1 with an odd length
// the trailing byte. The bytes are packed from `samples` (dots of them); bytes
// beyond the samples are packed from `pad`. A length shorter than the line
// sends only the start of it.
void pack_block(std::vector<BlockItem>& out, const std::vector<uint8_t>& samples, uint8_t pad, uint8_t depth,
                uint16_t length, uint8_t status);

} // namespace vantu::jx100
