// Reading the bed picture: PNM and BMP by readers of our own that check every
// header field before decoding, PNG and JPEG with stb_image (only those two
// readers), which reads through the file's callbacks so that a file ending
// before its pixel data does is told apart from a whole one.
#include "jx100/bed_picture.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "host/files.h"
#include "jx100/bmp_picture.h"
#include "jx100/picture_file.h"
#include "jx100/pnm_picture.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
// The decoded pixels are taken over by PictureBytes, which gives them back with std::free.
#define STBI_MALLOC(n) std::malloc(n)
#define STBI_REALLOC(p, n) std::realloc(p, n)
#define STBI_FREE(p) std::free(p)
#include <stb/stb_image.h>

namespace vantu::jx100 {

namespace {

// A channel value c with opacity a (0..255) laid over white, rounded.
uint8_t over_white(unsigned c, unsigned a) { return static_cast<uint8_t>((c * a + 255u * (255u - a) + 127u) / 255u); }

int stb_read(void* user, char* data, int size)
{
    return static_cast<int>(static_cast<PictureFile*>(user)->read_some(data, static_cast<std::size_t>(size)));
}

void stb_skip(void* user, int n)
{
    if (n > 0)
        static_cast<PictureFile*>(user)->skip(static_cast<uint64_t>(n));
}

int stb_eof(void* user) { return static_cast<PictureFile*>(user)->at_end() ? 1 : 0; }

const stbi_io_callbacks stb_callbacks = {stb_read, stb_skip, stb_eof};

// Decodes a PNG or JPEG with stb_image: its size is checked first, then the
// picture is decoded once and kept as it came (RGB), or composed over white in
// place and shrunk (RGBA). nullopt when stb refuses it, it is too large, or
// stb had to make up bytes past the end of the file.
std::optional<BedPicture> read_stb_picture(PictureFile& file)
{
    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_callbacks(&stb_callbacks, &file, &w, &h, &channels) || w <= 0 || h <= 0 ||
        !picture_size_allowed(static_cast<uint64_t>(w), static_cast<uint64_t>(h)) || !file.rewind())
        return std::nullopt;
    // Grey and colour pictures come as RGB; those with alpha (grey + alpha,
    // RGBA) as RGBA, to be composed over white.
    const bool alpha = channels == 2 || channels == 4;
    const int wanted = alpha ? 4 : 3;
    int dw = 0, dh = 0;
    stbi_uc* data = stbi_load_from_callbacks(&stb_callbacks, &file, &dw, &dh, &channels, wanted);
    if (data == nullptr)
        return std::nullopt;
    const std::size_t pixels = std::size_t(dw) * std::size_t(dh);
    if (file.short_of_data() || dw != w || dh != h) {
        std::free(data);
        return std::nullopt;
    }
    if (alpha) {
        // Front to back: pixel i's RGB (at 3i) never overtakes its RGBA (at 4i).
        for (std::size_t i = 0; i < pixels; ++i) {
            const unsigned a = data[4 * i + 3];
            const uint8_t r = over_white(data[4 * i + 0], a);
            const uint8_t g = over_white(data[4 * i + 1], a);
            const uint8_t b = over_white(data[4 * i + 2], a);
            data[3 * i + 0] = r;
            data[3 * i + 1] = g;
            data[3 * i + 2] = b;
        }
        if (auto* shrunk = static_cast<stbi_uc*>(std::realloc(data, pixels * 3)))
            data = shrunk;
    }
    BedPicture p;
    p.width = static_cast<uint32_t>(dw);
    p.height = static_cast<uint32_t>(dh);
    p.rgb = PictureBytes::adopt(data, pixels * 3);
    return p;
}

} // namespace

bool picture_size_allowed(uint64_t w, uint64_t h)
{
    return w >= 1 && h >= 1 && w <= max_picture_side && h <= max_picture_side && w * h <= max_picture_pixels;
}

PictureBytes::PictureBytes(std::size_t n, uint8_t value) : PictureBytes(uninitialised(n))
{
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

bool operator==(const PictureBytes& a, const PictureBytes& b)
{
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
    if (n < 2 || !file.rewind())
        return std::nullopt;
    static const uint8_t png_magic[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (magic[0] == 'P' && (magic[1] == '5' || magic[1] == '6'))
        return read_pnm_picture(file);
    if (magic[0] == 'B' && magic[1] == 'M')
        return read_bmp_picture(file);
    if ((n == 8 && std::memcmp(magic, png_magic, 8) == 0) || (magic[0] == 0xFF && magic[1] == 0xD8))
        return read_stb_picture(file);
    return std::nullopt;
}

} // namespace vantu::jx100
