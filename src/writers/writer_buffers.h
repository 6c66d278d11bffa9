// The working memory of a writer: the pass buffers P0, P1, P2 for the banks of
// passes 0, 1 and 2 and the output buffer, 65510 bytes each, taken once per
// call; the output buffer twice, so that the last output block is written
// while the writer fills the other.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace vantu {

class WriterBuffers {
public:
    // Takes the five buffers as one block; when the memory cannot be had,
    // reports the output file as not writable ("画像ファイル %s が書き込めません.")
    // and ends the program (255).
    explicit WriterBuffers(const std::string& output_path);

    // P0, P1 and P2.
    std::array<uint8_t*, 3> passes() const;
    // The output buffer's two blocks.
    std::array<uint8_t*, 2> output() const;

private:
    std::unique_ptr<uint8_t[]> m_block; // the five buffers one after the other
};

} // namespace vantu
