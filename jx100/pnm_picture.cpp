#include "jx100/pnm_picture.h"

#include <algorithm>
#include <vector>

namespace vantu::jx100 {

namespace {

constexpr std::size_t max_header_bytes = 1 << 16; // header with its comments
constexpr std::size_t chunk_pixels = 1 << 14;      // pixels converted per read

bool is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Reads the header byte by byte, counting them against max_header_bytes.
class HeaderReader {
public:
    explicit HeaderReader(PictureFile& file) : m_file(file) {}

    // The next byte, or -1 at the end of the file or past the header's bound.
    int next()
    {
        if (++m_count > max_header_bytes)
            return -1;
        return m_file.byte();
    }

    // Skips white space and comments before a number. `c` holds the byte after
    // the previous token; on return it holds the number's first byte. False
    // when there was neither white space nor a comment, or the header ends.
    bool separator(int& c)
    {
        bool seen = false;
        for (;;) {
            if (is_space(c)) {
                seen = true;
                c = next();
            } else if (c == '#') {
                seen = true;
                while (c != '\n' && c != '\r' && c != -1)
                    c = next();
            } else {
                return seen && c != -1;
            }
        }
    }

    // A decimal number of at most `limit` starting at `c`; on return `c` holds
    // the byte after it. False when there is no digit or the value is above limit.
    bool number(int& c, uint32_t limit, uint32_t& value)
    {
        if (c < '0' || c > '9')
            return false;
        uint64_t v = 0;
        while (c >= '0' && c <= '9') {
            v = v * 10 + static_cast<uint64_t>(c - '0');
            if (v > limit)
                return false;
            c = next();
        }
        value = static_cast<uint32_t>(v);
        return true;
    }

private:
    PictureFile& m_file;     // the picture file
    std::size_t m_count = 0; // header bytes taken
};

// The 8-bit value of every sample value 0..(2^(8 x bytes) - 1) under `maxval`.
std::vector<uint8_t> sample_table(uint32_t maxval, unsigned bytes)
{
    std::vector<uint8_t> t(bytes == 1 ? 256 : 65536);
    for (uint32_t v = 0; v < t.size(); ++v) {
        const uint32_t s = std::min(v, maxval);
        t[v] = static_cast<uint8_t>(maxval == 65535 ? s >> 8 : (s * 255 + maxval / 2) / maxval);
    }
    return t;
}

} // namespace

std::optional<BedPicture> read_pnm_picture(PictureFile& file)
{
    HeaderReader header(file);
    if (header.next() != 'P')
        return std::nullopt;
    const int kind = header.next();
    if (kind != '5' && kind != '6')
        return std::nullopt;
    const unsigned channels = kind == '6' ? 3 : 1;
    uint32_t width = 0, height = 0, maxval = 0;
    int c = header.next();
    if (!header.separator(c) || !header.number(c, max_picture_side, width) || !header.separator(c) ||
        !header.number(c, max_picture_side, height) || !header.separator(c) || !header.number(c, 65535, maxval))
        return std::nullopt;
    // Exactly one white-space byte ends the header.
    if (!is_space(c) || maxval == 0 || !picture_size_allowed(width, height))
        return std::nullopt;

    const unsigned bytes = maxval > 255 ? 2 : 1;
    const std::size_t pixels = std::size_t{width} * height;
    BedPicture p;
    p.width = width;
    p.height = height;
    p.rgb = PictureBytes::uninitialised(pixels * 3);
    if (p.rgb.empty())
        return std::nullopt;
    const std::vector<uint8_t> table = sample_table(maxval, bytes);
    std::vector<uint8_t> chunk(chunk_pixels * channels * bytes);
    uint8_t* out = p.rgb.data();
    for (std::size_t done = 0; done < pixels;) {
        const std::size_t n = std::min(chunk_pixels, pixels - done);
        const std::size_t samples = n * channels;
        if (!file.read(chunk.data(), samples * bytes))
            return std::nullopt;
        for (std::size_t i = 0; i < samples; ++i) {
            const uint32_t v = bytes == 1 ? chunk[i] : (uint32_t{chunk[2 * i]} << 8) | chunk[2 * i + 1];
            const uint8_t s = table[v];
            if (channels == 3) {
                *out++ = s;
            } else {
                out[0] = out[1] = out[2] = s;
                out += 3;
            }
        }
        done += n;
    }
    return p;
}

} // namespace vantu::jx100
