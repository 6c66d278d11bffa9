// The writers' output buffer.
#include "src/writers/output_buffer.h"

#include <cstring>

namespace vantu {

// Bytes collect at m_fill, ended blocks add up in m_due, and both reach the file only through
// write_due(), so write_rest() must follow the last append.
void OutputBuffer::put16(uint16_t v)
{
    put8(static_cast<uint8_t>(v));
    put8(static_cast<uint8_t>(v >> 8));
}

void OutputBuffer::put32(uint32_t v)
{
    put16(static_cast<uint16_t>(v));
    put16(static_cast<uint16_t>(v >> 16));
}

void OutputBuffer::fill_bytes(uint8_t v, std::size_t n)
{
    std::memset(block() + m_fill, v, n);
    m_fill += n;
}

void OutputBuffer::write_when_full(OutputFile& file)
{
    if (m_fill < OUTPUT_WRITE_BYTES)
        return;
    m_due += m_fill;
    m_fill = 0;
    // Seven blocks of 65504 leave room (458528 + 65510 = 524038, limit 524080); the eighth forces
    // the write.
    if (m_due + BANK_BUFFER_BYTES > OUTPUT_AREA_BYTES)
        write_due(file);
}

void OutputBuffer::write_rest(OutputFile& file)
{
    m_due += m_fill;
    m_fill = 0;
    write_due(file);
}

void OutputBuffer::write_due(OutputFile& file)
{
    // Nothing remains when the last block ended was just written.
    if (m_due == 0)
        return;
    file.write_staged(m_area, m_due);
    m_due = 0;
}

} // namespace vantu
