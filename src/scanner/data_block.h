// Reading one data block (one scanner line) and unpacking it.
//
// A block on the wire: a header word (its low byte the block's status), a
// length word with its two bytes exchanged (the length in data bytes), length/2
// data words, and at data depth 1 with an odd length one trailing byte. Before
// every block but the first of a pass the host acknowledges with 0x06. The
// packed samples are unpacked into one byte per dot as each word arrives.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantu {

inline constexpr std::size_t SCANNER_LINE_BYTES = 801; // 800 dots and the extra byte
inline constexpr uint8_t SCN_ACK = 0x06;               // acknowledgement before a block

// Header status bits.
inline constexpr uint16_t BLOCK_BITS_0C = 0x0C; // two bits, kept together
inline constexpr uint16_t BLOCK_END = 0x20;     // the last block of the pass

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
//
// Unpacking by the low byte of data_depth: 1 gives 16 dots of 0/1 per word
// (bit 15 first) and 8 more from the trailing byte; 4 gives 4 dots of 0..15 per
// word and an extra byte (the last word's third dot); 6 gives 2 dots of 0..63
// (high byte >> 2, low byte >> 2) and an extra byte (the last word's first dot);
// 8 is 6 scaled by 85/21 to 0..255, the extra byte the last word's second dot.
// At any other depth the words are not read.
//
// Bounds: nothing is ever stored at or past line[SCANNER_LINE_BYTES], whatever
// length the block announces; every announced word is still read, so the
// protocol stays in step. A length below 2 stores nothing (at depth 1 a length
// of 1 still reads its trailing byte).
//
// Failure: when a wait runs out (scn_timed_out()), or when the link was already
// timed out, the block ends at once and returns 0; the status record is left as
// it was and the line may hold part of the block.
uint16_t scn_read_block(uint16_t data_depth, BlockStatus* status, uint8_t* line);

} // namespace vantu
