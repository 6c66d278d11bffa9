// An open picture file, read from its start through the host's file layer,
// with a buffer of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/files.h"

namespace vantu::jx100 {

class PictureFile {
public:
    // Takes over the open handle; it is closed with the object.
    explicit PictureFile(host::FileHandle handle);
    ~PictureFile();
    PictureFile(const PictureFile&) = delete;
    PictureFile& operator=(const PictureFile&) = delete;

    // Up to n bytes into `out`; fewer only where the file ends or a read fails.
    std::size_t read_some(void* out, std::size_t n);
    // Exactly n bytes into `out`; false when the file ends before them or a read fails.
    bool read(void* out, std::size_t n);
    // One byte, or -1 at the end of the file.
    int byte();
    // Passes over n bytes; false when the file ends before them.
    bool skip(uint64_t n);
    // Back to the start of the file; false when it cannot.
    bool rewind();

private:
    // Refills the buffer; false at the end of the file or when the read fails.
    bool fill();

    host::FileHandle m_handle;  // the open file
    std::vector<uint8_t> m_buf; // bytes read ahead
    std::size_t m_pos = 0;      // next byte of m_buf
    std::size_t m_len = 0;      // bytes in m_buf
    bool m_end = false;         // the file has given its last byte to the buffer (or failed)
};

} // namespace vantu::jx100
