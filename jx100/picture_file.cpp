/*
 * Serves forward reads from a host file handle through a read-ahead buffer, and closes the handle
 * on destruction. Reading and skipping drain the same buffer and refill it once empty, so they can
 * be mixed freely. A failed or short refill marks the end, which only a successful rewind clears.
 */
#include "jx100/picture_file.h"

#include <algorithm>
#include <cstring>

namespace vantu::jx100 {

namespace {
constexpr std::size_t buffer_bytes = 1 << 16; // read-ahead per call of the host
}

PictureFile::PictureFile(host::FileHandle handle) : m_handle(handle), m_buf(buffer_bytes) {}

PictureFile::~PictureFile()
{
    // Only read from: a failed close loses nothing.
    (void)host::file_close(m_handle);
}

bool PictureFile::fill()
{
    m_pos = 0;
    m_len = 0;
    if (m_end)
        return false;
    std::size_t done = 0;
    if (host::file_read(m_handle, m_buf.data(), m_buf.size(), done) != host::dos_ok) {
        m_end = true;
        return false;
    }
    m_len = done;
    // The bytes of a short refill are still served; the next refill then fails without asking the
    // host.
    if (done < m_buf.size())
        m_end = true;
    return done > 0;
}

std::size_t PictureFile::read_some(void* out, std::size_t n)
{
    auto* dst = static_cast<uint8_t*>(out);
    std::size_t got = 0;
    while (got < n) {
        if (m_pos == m_len && !fill())
            break;
        const std::size_t k = std::min(n - got, m_len - m_pos);
        std::memcpy(dst + got, m_buf.data() + m_pos, k);
        m_pos += k;
        got += k;
    }
    return got;
}

bool PictureFile::read(void* out, std::size_t n) { return read_some(out, n) == n; }

int PictureFile::byte()
{
    uint8_t b = 0;
    return read_some(&b, 1) == 1 ? b : -1;
}

bool PictureFile::skip(uint64_t n)
{
    while (n > 0) {
        if (m_pos == m_len && !fill())
            return false;
        const std::size_t k = static_cast<std::size_t>(std::min<uint64_t>(n, m_len - m_pos));
        m_pos += k;
        n -= k;
    }
    return true;
}

bool PictureFile::rewind()
{
    m_pos = 0;
    m_len = 0;
    m_end = false;
    if (host::file_rewind(m_handle) != host::dos_ok) {
        // After a failed rewind the file position is unknown, so reads yield nothing until a
        // rewind succeeds.
        m_end = true;
        return false;
    }
    return true;
}

} // namespace vantu::jx100
