// The working memory of a writer: the pass buffers P0, P1, P2 for the banks of
// passes 0, 1 and 2 and the output buffer, 65510 bytes each, taken once per
// call; each twice, so that the next bank of every pass is read ahead and the
// last output block is written while the writer works on the other.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace vantu {

class WriterBuffers {
public:
    // Takes the eight buffers as one block; when the memory cannot be had,
    // reports the output file as not writable ("画像ファイル %s が書き込めません.")
    // and ends the program (255).
    explicit WriterBuffers(const std::string& output_path);

    // P0, P1 and P2, then their second buffers.
    std::array<uint8_t*, 6> passes() const;
    // The output buffer's two blocks.
    std::array<uint8_t*, 2> output() const;

private:
    std::unique_ptr<uint8_t[]> m_block; // the eight buffers one after the other
};

} // namespace vantu
