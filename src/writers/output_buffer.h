// The writers' output buffer: blocks of 65510 bytes, each due for writing at
// 65504 bytes, gathered in one area and written together.
//
// A writer asks how many pixels it may append before the block being filled
// is due (pixels_until_due), converts that many or fewer straight into the
// block at tail(), adds a row's padding (at most 3 bytes) and calls
// write_when_full(). A block is therefore due at the same points as when it is
// checked after every pixel: the first check that finds 65504 bytes or more.
// At most 3 pixel bytes and 3 padding bytes lie beyond 65503, which the 6
// spare bytes of the block hold.
//
// A due block is not written at once: the next block begins right after its
// bytes, and the blocks go to the file (OutputFile::write_staged, which takes
// their bytes at once) together, once the area has no room for another whole
// block, and at write_rest(). The file gets the same bytes in the same order
// in OUTPUT_BLOCKS times fewer writes, each of them a few hundred kilobytes:
// the operating system's cost per byte written is a third lower for writes
// that large than for writes of one block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/banks/bank_files.h"
#include "src/writers/output_file.h"

namespace vantu {

inline constexpr std::size_t OUTPUT_WRITE_BYTES = 65504; // 0xFFE0: a block is due from here on
inline constexpr std::size_t OUTPUT_BLOCKS = 8;           // due blocks gathered into one write
inline constexpr std::size_t OUTPUT_AREA_BYTES = OUTPUT_BLOCKS * BANK_BUFFER_BYTES; // the area's size

class OutputBuffer {
public:
    // area: OUTPUT_AREA_BYTES bytes owned by the caller.
    explicit OutputBuffer(uint8_t* area) : m_area(area) {}

    void put8(uint8_t v) { block()[m_fill++] = v; }
    // Little-endian, as every field of the BMP headers.
    void put16(uint16_t v);
    void put32(uint32_t v);
    // The same byte n times.
    void fill_bytes(uint8_t v, std::size_t n);

    // Pixels of bytes_per_pixel bytes (1..3) that take the block to 65504
    // bytes or more: (65504 - buffered + bytes_per_pixel - 1) / bytes_per_pixel,
    // at least 1. Only between write_when_full() and the next append, when
    // fewer than 65504 bytes are in the block.
    std::size_t pixels_until_due(std::size_t bytes_per_pixel) const
    {
        return (OUTPUT_WRITE_BYTES - m_fill + bytes_per_pixel - 1) / bytes_per_pixel;
    }
    // Where the next byte goes; a writer converts pixels into the block here
    // (no more than pixels_until_due() allows) and then counts them with advance().
    uint8_t* tail() { return block() + m_fill; }
    // Counts n bytes written at tail() as buffered.
    void advance(std::size_t n) { m_fill += n; }

    // Ends the block once it holds 65504 bytes or more; writes the blocks
    // ended when the area has no room for another.
    void write_when_full(OutputFile& file);
    // Writes whatever is buffered.
    void write_rest(OutputFile& file);

private:
    uint8_t* block() const { return m_area + m_due; }
    // Writes the blocks ended.
    void write_due(OutputFile& file);

    uint8_t* m_area;        // OUTPUT_BLOCKS blocks' room
    std::size_t m_due = 0;  // bytes of the blocks ended and not yet written, from the area's start
    std::size_t m_fill = 0; // bytes in the block being filled
};

} // namespace vantu
