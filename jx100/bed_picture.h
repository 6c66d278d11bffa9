// The picture lying on the scanner bed: 8-bit red, green and blue per pixel.
//
// A picture is stretched over the whole bed (its width across the 10 cm, its
// height along the 16 cm), pixel (0, 0) at the bed origin. Pictures are read
// from PNG, JPEG, BMP or binary PNM (P5, P6) files; transparency is composed
// over white, 16-bit samples keep their high byte, PNM samples below another
// maximum than 255 or 65535 are stretched to 0..255, and EXIF orientation is
// not applied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantu::jx100 {

// The most pixels a bed picture may have: 2^26, just above the 6400 x 10240
// dots of the whole bed at its finest resolution (a larger picture adds no
// detail), and 192 MiB of RGB. A side may be up to 2^20 pixels within it:
// the decoders' rows (up to 8 bytes a pixel in a file, two rows at a time)
// then stay small beside the picture, whatever its shape.
inline constexpr uint64_t max_picture_pixels = uint64_t{1} << 26;
inline constexpr uint32_t max_picture_side = uint32_t{1} << 20;
// The bytes of the largest picture (3 a pixel); no decoding needs more than
// that beside the picture it makes.
inline constexpr uint64_t max_picture_bytes = max_picture_pixels * 3;

// True when a picture of w x h pixels may be read (neither 0, within the limits).
bool picture_size_allowed(uint64_t w, uint64_t h);

// The bytes of a picture in one block of memory, made here or taken over from a
// decoder without a copy.
class PictureBytes {
public:
    using value_type = uint8_t;
    using iterator = uint8_t*;
    using const_iterator = const uint8_t*;

    PictureBytes() = default;
    // n bytes of `value`; throws std::bad_alloc when they do not fit in memory.
    PictureBytes(std::size_t n, uint8_t value);
    PictureBytes(const PictureBytes& other);
    PictureBytes& operator=(const PictureBytes& other);
    PictureBytes(PictureBytes&&) noexcept = default;
    PictureBytes& operator=(PictureBytes&&) noexcept = default;

    // Takes over n bytes obtained with std::malloc; they are given back with std::free.
    static PictureBytes adopt(uint8_t* bytes, std::size_t n);
    // n bytes of unspecified content, or an empty block when they do not fit in memory.
    static PictureBytes uninitialised(std::size_t n);

    void assign(std::size_t n, uint8_t value) { *this = PictureBytes(n, value); }
    // Keeps the first n bytes (n at most size()), giving the rest back where the
    // memory allows it.
    void shrink(std::size_t n);
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    uint8_t* data() { return m_bytes.get(); }
    const uint8_t* data() const { return m_bytes.get(); }
    uint8_t& operator[](std::size_t i) { return m_bytes.get()[i]; }
    const uint8_t& operator[](std::size_t i) const { return m_bytes.get()[i]; }
    uint8_t* begin() { return data(); }
    uint8_t* end() { return data() + m_size; }
    const uint8_t* begin() const { return data(); }
    const uint8_t* end() const { return data() + m_size; }

    friend bool operator==(const PictureBytes& a, const PictureBytes& b);
    friend bool operator==(const PictureBytes& a, const std::vector<uint8_t>& b);

private:
    struct Free {
        void operator()(uint8_t* p) const noexcept { std::free(p); }
    };
    std::unique_ptr<uint8_t, Free> m_bytes; // the block (malloc'ed), null when empty
    std::size_t m_size = 0;                 // its length in bytes
};

struct BedPicture {
    uint32_t width = 0;  // pixels across the bed (x)
    uint32_t height = 0; // pixels along the bed (y)
    PictureBytes rgb;    // red, green, blue per pixel, rows from y = 0, width * height * 3 bytes

    // Row y (width * 3 bytes); y must lie inside.
    const uint8_t* row(uint32_t y) const { return rgb.data() + std::size_t{y} * width * 3; }
    // Channel c (0 red, 1 green, 2 blue) of pixel (x, y); both must lie inside.
    uint8_t at(uint32_t x, uint32_t y, unsigned c) const { return rgb[(std::size_t{y} * width + x) * 3 + c]; }
};

// A channel value c with opacity a (0..255) laid over white, rounded: how a
// transparent pixel shows on the bed.
inline uint8_t over_white(unsigned c, unsigned a)
{
    return static_cast<uint8_t>((c * a + 255u * (255u - a) + 127u) / 255u);
}

// A white picture of the given size.
BedPicture blank_picture(uint32_t width, uint32_t height);

// Reads the picture file at `path` (a symbolic link is followed). nullopt when
// it cannot be opened, is not a regular file (a FIFO or device is refused
// without waiting on it), is not a PNG, JPEG, BMP or binary PNM picture, has a
// header out of bounds, has more pixels than the limits above, ends before its
// pixel data does, is otherwise damaged, or does not fit in memory.
std::optional<BedPicture> load_bed_picture(const std::string& path);

} // namespace vantu::jx100
