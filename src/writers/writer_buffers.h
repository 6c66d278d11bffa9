// The working memory of a writer: the pass buffers P0, P1, P2 for the banks of
// passes 0, 1 and 2, 65510 bytes each, and the output buffer's area
// (OUTPUT_AREA_BYTES, output_buffer.h), taken once per call.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace vantu {

class WriterBuffers {
public:
    // Takes the buffers as one block; when the memory cannot be had,
    // reports the output file as not writable ("画像ファイル %s が書き込めません.",
    // with the reason line "vantu: out of memory") and ends the program (255).
    explicit WriterBuffers(const std::string& output_path);

    // P0, P1 and P2.
    std::array<uint8_t*, 3> passes() const;
    // The output buffer's area.
    uint8_t* output() const;

private:
    std::unique_ptr<uint8_t[]> m_block; // the buffers one after the other
};

} // namespace vantu
