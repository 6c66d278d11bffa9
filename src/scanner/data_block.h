// Reading one data block (one scanner line) and unpacking it.
#pragma once

#include <cstdint>

namespace vantu {

inline constexpr std::size_t SCANNER_LINE_BYTES = 801; // 800 dots and the extra byte

struct BlockStatus {
    uint16_t block_count = 0; // blocks read in this pass
    uint16_t length = 0;      // last block's length in bytes
    uint16_t bits_0c = 0;     // header AND 0x0C
    uint16_t end = 0;         // header AND 0x20: last block of the pass
    uint16_t bit6 = 0;        // header bit 6
    uint16_t bit7 = 0;        // header bit 7
};

// Reads and unpacks one block into line (SCANNER_LINE_BYTES bytes); returns 0
// without a port access when the end flag is set, else header bit 7.
uint16_t scn_read_block(uint16_t data_depth, BlockStatus* status, uint8_t* line);

} // namespace vantu
