// The working memory of a writer, taken once per call.
#include "src/writers/writer_buffers.h"

#include <new>

#include "src/banks/bank_files.h"
#include "src/writers/output_buffer.h"
#include "src/writers/output_file.h"

namespace vantu {

WriterBuffers::WriterBuffers(const std::string& output_path)
    : m_block(new (std::nothrow) uint8_t[3 * BANK_BUFFER_BYTES + OUTPUT_AREA_BYTES])
{
    // Memory that runs out here ends the output like a write that fails, saying why.
    if (!m_block)
        output_file_failure(output_path, "out of memory");
}

std::array<uint8_t*, 3> WriterBuffers::passes() const
{
    std::array<uint8_t*, 3> p{};
    for (std::size_t k = 0; k < p.size(); ++k)
        p[k] = m_block.get() + k * BANK_BUFFER_BYTES;
    return p;
}

uint8_t* WriterBuffers::output() const
{
    return m_block.get() + 3 * BANK_BUFFER_BYTES;
}

} // namespace vantu
