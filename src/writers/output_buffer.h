// The writers' output buffer: one 65510-byte block that goes to the file in
// writes of at least 65504 bytes.
//
// A writer appends at most 6 bytes (a pixel and a row's padding) between two
// calls of write_when_full(), which the 6 spare bytes of the block hold.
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

    void put8(uint8_t v) { m_block[m_fill++] = v; }
    // Little-endian, as every field of the BMP headers.
    void put16(uint16_t v);
    void put32(uint32_t v);
    // The same byte n times.
    void fill_bytes(uint8_t v, std::size_t n);

    // Writes the buffered bytes in one call once they reach 65504.
    void write_when_full(OutputFile& file);
    // Writes whatever is buffered.
    void write_rest(OutputFile& file);

private:
    uint8_t* m_block;       // the 65510-byte block
    std::size_t m_fill = 0; // bytes buffered
};

} // namespace vantu
