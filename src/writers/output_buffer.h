// The writers' output buffer: a 65510-byte block that goes to the file in
// writes of at least 65504 bytes.
//
// A full block is written (OutputFile::write_staged, which takes its bytes at
// once), and the writer fills it again.
//
// A writer asks how many pixels it may append before the buffer is due
// (pixels_until_due), converts that many or fewer straight into the block at
// tail(), adds a row's padding (at most 3 bytes) and calls write_when_full().
// The buffer is therefore written at the same points as when it is checked
// after every pixel: the first check that finds 65504 bytes or more. At most
// 3 pixel bytes and 3 padding bytes lie beyond 65503, which the 6 spare bytes
// of the block hold.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/writers/output_file.h"

namespace vantu {

inline constexpr std::size_t OUTPUT_WRITE_BYTES = 65504; // 0xFFE0: the buffer is written from here on

class OutputBuffer {
public:
    // block: BANK_BUFFER_BYTES bytes owned by the caller.
    explicit OutputBuffer(uint8_t* block) : m_block(block) {}

    void put8(uint8_t v) { block()[m_fill++] = v; }
    // Little-endian, as every field of the BMP headers.
    void put16(uint16_t v);
    void put32(uint32_t v);
    // The same byte n times.
    void fill_bytes(uint8_t v, std::size_t n);

    // Pixels of bytes_per_pixel bytes (1..3) that take the buffer to 65504
    // bytes or more: (65504 - buffered + bytes_per_pixel - 1) / bytes_per_pixel,
    // at least 1. Only between write_when_full() and the next append, when
    // fewer than 65504 bytes are buffered.
    std::size_t pixels_until_due(std::size_t bytes_per_pixel) const
    {
        return (OUTPUT_WRITE_BYTES - m_fill + bytes_per_pixel - 1) / bytes_per_pixel;
    }
    // Where the next byte goes; a writer converts pixels into the block here
    // (no more than pixels_until_due() allows) and then counts them with advance().
    uint8_t* tail() { return block() + m_fill; }
    // Counts n bytes written at tail() as buffered.
    void advance(std::size_t n) { m_fill += n; }

    // Writes the buffered bytes in one write once they reach 65504.
    void write_when_full(OutputFile& file);
    // Writes whatever is buffered.
    void write_rest(OutputFile& file);

private:
    uint8_t* block() const { return m_block; }

    uint8_t* m_block;         // the 65510-byte block
    std::size_t m_fill = 0;   // bytes buffered
};

} // namespace vantu
