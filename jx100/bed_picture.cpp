// Reading the bed picture: PNM and BMP by readers of our own that check every
// header field before decoding, PNG with libpng and JPEG with libjpeg, all from
// one descriptor opened as a regular file only.
#include "jx100/bed_picture.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "host/files.h"
#include "jx100/bmp_picture.h"
#include "jx100/jpeg_picture.h"
#include "jx100/picture_file.h"
#include "jx100/png_picture.h"
#include "jx100/pnm_picture.h"

namespace vantu::jx100 {

bool picture_size_allowed(uint64_t w, uint64_t h)
{
    // The sides are tested before the product, so w * h is at most 2^24 * 2^24 = 2^48 and cannot
    // wrap in 64 bits.
    return w >= 1 && h >= 1 && w <= max_picture_side && h <= max_picture_side && w * h <= max_picture_pixels;
}

PictureBytes::PictureBytes(std::size_t n, uint8_t value) : PictureBytes(uninitialised(n))
{
    // A failed malloc shows as an empty block, because adopt() sets the size to 0 for a null
    // pointer; only a request for 0 bytes may be empty rightly.
    if (n != 0 && empty())
        throw std::bad_alloc();
    std::fill(begin(), end(), value);
}

PictureBytes::PictureBytes(const PictureBytes& other) : PictureBytes(uninitialised(other.m_size))
{
    if (other.m_size != 0 && empty())
        throw std::bad_alloc();
    std::copy(other.begin(), other.end(), begin());
}

PictureBytes& PictureBytes::operator=(const PictureBytes& other)
{
    // The copy is finished before it is moved in, so when it throws std::bad_alloc this object
    // still has its old bytes.
    if (this != &other)
        *this = PictureBytes(other);
    return *this;
}

PictureBytes PictureBytes::adopt(uint8_t* bytes, std::size_t n)
{
    PictureBytes b;
    b.m_bytes.reset(bytes);
    b.m_size = bytes != nullptr ? n : 0;
    return b;
}

PictureBytes PictureBytes::uninitialised(std::size_t n)
{
    if (n == 0)
        return {};
    return adopt(static_cast<uint8_t*>(std::malloc(n)), n);
}

void PictureBytes::shrink(std::size_t n)
{
    if (n >= m_size)
        return;
    // realloc to size 0 is not portable, so the block is freed by assigning an empty one.
    if (n == 0) {
        *this = PictureBytes();
        return;
    }
    // If realloc fails, the old block stays valid and owned, and only m_size drops. If it
    // succeeds, the old pointer is already dead, so it must be released before reset(), which
    // would otherwise free it twice.
    if (auto* smaller = static_cast<uint8_t*>(std::realloc(m_bytes.get(), n))) {
        (void)m_bytes.release();
        m_bytes.reset(smaller);
    }
    m_size = n;
}

bool operator==(const PictureBytes& a, const PictureBytes& b)
{
    // Sizes go first: std::equal with three iterators would read past a shorter b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

bool operator==(const PictureBytes& a, const std::vector<uint8_t>& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

BedPicture blank_picture(uint32_t width, uint32_t height)
{
    BedPicture p;
    p.width = width;
    p.height = height;
    // Widened before multiplying: 40000 x 40000 x 3 is 4.8e9, too big for 32 bits.
    p.rgb.assign(std::size_t{width} * height * 3, 0xFF);
    return p;
}

std::optional<BedPicture> load_bed_picture(const std::string& path)
{
    host::FileHandle h = host::no_file;
    if (path.empty() || host::file_open(path, host::Access::Read, h, host::Follow::ToRegular) != host::dos_ok)
        return std::nullopt;
    PictureFile file(h);
    uint8_t magic[8] = {};
    const std::size_t n = file.read_some(magic, sizeof magic);
    // Rewound so that the chosen reader starts at the magic bytes again.
    if (n < 2 || !file.rewind())
        return std::nullopt;
    static const uint8_t png_magic[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (magic[0] == 'P' && (magic[1] == '5' || magic[1] == '6'))
        return read_pnm_picture(file);
    if (magic[0] == 'B' && magic[1] == 'M')
        return read_bmp_picture(file);
    if (n == 8 && std::memcmp(magic, png_magic, 8) == 0)
        return read_png_picture(file);
    if (magic[0] == 0xFF && magic[1] == 0xD8)
        return read_jpeg_picture(file);
    return std::nullopt;
}

} // namespace vantu::jx100
