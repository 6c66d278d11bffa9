#include "jx100/bmp_picture.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <new>
#include <vector>

namespace vantu::jx100 {

namespace {

constexpr uint32_t file_header_bytes = 14;        // "BM", size, two reserved words, pixel data offset
constexpr uint32_t max_gap_bytes = 16u << 20;     // allowed between the palette and the pixel data
constexpr uint32_t compression_none = 0;          // BI_RGB
constexpr uint32_t compression_masks = 3;         // BI_BITFIELDS: red, green, blue masks
constexpr uint32_t compression_alpha_masks = 6;   // BI_ALPHABITFIELDS: red, green, blue, alpha masks

uint32_t le16(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8; }
uint32_t le32(const uint8_t* p) { return le16(p) | le16(p + 2) << 16; }

// One channel taken from a 16- or 32-bit pixel by its mask, stretched to 0..255.
struct Channel {
    uint32_t mask = 0;  // the channel's bits in the pixel
    unsigned shift = 0; // position of its lowest bit
    uint64_t top = 0;   // the mask shifted down: the channel's largest value

    // Members initialise in declaration order, so shift is ready when top needs it. A zero mask
    // gives top 0, and of() must not be called then because it divides by top.
    explicit Channel(uint32_t m) : mask(m), shift(m ? static_cast<unsigned>(std::countr_zero(m)) : 0), top(m >> shift) {}
    uint8_t of(uint32_t pixel) const
    {
        const uint64_t v = (pixel & mask) >> shift;
        // Adding half of top rounds to the nearest value: with a 5-bit mask top is 31, so 16 gives
        // (4080 + 15) / 31 = 132. The 64-bit product leaves room for a mask of all 32 bits.
        return static_cast<uint8_t>((v * 255 + top / 2) / top);
    }
};

struct Layout {
    uint32_t width = 0;       // pixels per row
    uint32_t height = 0;      // rows
    bool top_down = false;    // rows from the top (negative height)
    unsigned bpp = 0;         // bits per pixel
    uint32_t red = 0, green = 0, blue = 0, alpha = 0; // channel masks (16 and 32 bits)
    std::array<std::array<uint8_t, 3>, 256> palette{}; // red, green, blue per index; black past the file's
};

// What the headers say beyond the layout, for the reading that follows them.
struct Headers {
    uint32_t offset = 0;                     // where the pixel data begins
    uint32_t info_bytes = 0;                 // size of the info header (12: the OS/2 core header)
    uint32_t compression = compression_none; // BI_RGB, BI_BITFIELDS or BI_ALPHABITFIELDS
    uint32_t colours = 0;                    // palette entries the file gives; 0 for all
    uint32_t pos = 0;                        // bytes of the file read so far
    uint8_t info[124] = {};                  // the info header
};

// Reads the file header and the info header into hd and the picture's size
// and depth into l; false for a file that is no BMP or a size not allowed.
bool read_headers(PictureFile& file, Headers& hd, Layout& l)
{
    uint8_t h[file_header_bytes + 4] = {};
    if (!file.read(h, sizeof h) || h[0] != 'B' || h[1] != 'M')
        return false;
    hd.offset = le32(h + 10);
    hd.info_bytes = le32(h + 14);
    if (hd.info_bytes != 12 && hd.info_bytes != 40 && hd.info_bytes != 52 && hd.info_bytes != 56 &&
        hd.info_bytes != 108 && hd.info_bytes != 124)
        return false;
    std::copy(h + file_header_bytes, h + sizeof h, hd.info);
    if (!file.read(hd.info + 4, hd.info_bytes - 4))
        return false;
    hd.pos = file_header_bytes + hd.info_bytes;

    const uint8_t* info = hd.info;
    int64_t width = 0, height = 0;
    uint32_t planes = 0;
    if (hd.info_bytes == 12) {
        width = le16(info + 4);
        height = le16(info + 6);
        planes = le16(info + 8);
        l.bpp = le16(info + 10);
    } else {
        width = static_cast<int32_t>(le32(info + 4));
        const uint32_t raw_height = le32(info + 8);
        if (raw_height == 0x80000000u)
            return false;
        height = static_cast<int32_t>(raw_height);
        planes = le16(info + 12);
        l.bpp = le16(info + 14);
        hd.compression = le32(info + 16);
        hd.colours = le32(info + 32);
    }
    if (planes != 1 || width < 1 || height == 0)
        return false;
    l.top_down = height < 0;
    l.width = static_cast<uint32_t>(width);
    l.height = static_cast<uint32_t>(height < 0 ? -height : height);
    return picture_size_allowed(l.width, l.height);
}

// True for the depths and compressions read here: none for 1, 4, 8 and 24
// bits, none or channel masks for 16 and 32 bits (not in the core header).
bool format_read(const Headers& hd, unsigned bpp)
{
    switch (bpp) {
    case 1:
    case 4:
    case 8:
    case 24:
        return hd.compression == compression_none;
    case 16:
    case 32:
        return hd.info_bytes != 12 &&
               (hd.compression == compression_none || hd.compression == compression_masks ||
                hd.compression == compression_alpha_masks);
    default:
        return false;
    }
}

// The channel masks of a 16- or 32-bit picture: the defaults without
// compression, else from the info header or the bytes after a 40-byte one.
bool read_masks(PictureFile& file, Headers& hd, Layout& l)
{
    if (hd.compression == compression_none) {
        l.red = l.bpp == 16 ? 0x7C00u : 0xFF0000u;
        l.green = l.bpp == 16 ? 0x03E0u : 0x00FF00u;
        l.blue = l.bpp == 16 ? 0x001Fu : 0x0000FFu;
        return true;
    }
    const uint8_t* m = hd.info + 40;
    uint8_t after[16] = {};
    if (hd.info_bytes == 40) {
        // The masks follow the 40-byte header.
        const uint32_t n = hd.compression == compression_alpha_masks ? 16 : 12;
        if (!file.read(after, n))
            return false;
        hd.pos += n;
        m = after;
    }
    l.red = le32(m);
    l.green = le32(m + 4);
    l.blue = le32(m + 8);
    if (hd.compression == compression_alpha_masks || hd.info_bytes >= 56)
        l.alpha = le32(m + 12);
    return l.red != 0 && l.green != 0 && l.blue != 0;
}

// The palette of a picture of up to 8 bits: as many entries as the file
// gives, its depth allows and fit before the pixel data.
bool read_palette(PictureFile& file, Headers& hd, Layout& l)
{
    const uint32_t entry = hd.info_bytes == 12 ? 3 : 4;
    const uint32_t room = hd.offset > hd.pos ? (hd.offset - hd.pos) / entry : 0;
    const uint32_t most = 1u << l.bpp;
    const uint32_t count = std::min({hd.colours != 0 ? hd.colours : most, most, room});
    if (count == 0)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t e[4];
        if (!file.read(e, entry))
            return false;
        l.palette[i] = {e[2], e[1], e[0]};
    }
    hd.pos += count * entry;
    return true;
}

// Reads and checks the headers and palette, and moves to the pixel data.
bool read_layout(PictureFile& file, Layout& l)
{
    Headers hd;
    if (!read_headers(file, hd, l) || !format_read(hd, l.bpp))
        return false;
    if ((l.bpp == 16 || l.bpp == 32) && !read_masks(file, hd, l))
        return false;
    if (l.bpp <= 8 && !read_palette(file, hd, l))
        return false;
    if (hd.offset < hd.pos || hd.offset - hd.pos > max_gap_bytes)
        return false;
    return file.skip(hd.offset - hd.pos);
}

// Decodes one row of the file into `out` (width x 3 bytes).
void decode_row(const Layout& l, const uint8_t* row, uint8_t* out, const Channel (&ch)[4])
{
    for (uint32_t x = 0; x < l.width; ++x, out += 3) {
        switch (l.bpp) {
        case 1:
        case 4:
        case 8: {
            const std::size_t bit = std::size_t{x} * l.bpp;
            // The leftmost pixel sits in the highest bits. At 4 bits, x = 3 gives bit 12: byte 1,
            // shift 8 - 4 - 4 = 0, the low half. The index stays below 256, within the palette.
            const unsigned index = (row[bit / 8] >> (8 - l.bpp - bit % 8)) & ((1u << l.bpp) - 1);
            std::copy(l.palette[index].begin(), l.palette[index].end(), out);
            break;
        }
        case 24:
            out[0] = row[3 * x + 2];
            out[1] = row[3 * x + 1];
            out[2] = row[3 * x];
            break;
        default: {
            const uint32_t v = l.bpp == 16 ? le16(row + 2 * std::size_t{x}) : le32(row + 4 * std::size_t{x});
            out[0] = ch[0].of(v);
            out[1] = ch[1].of(v);
            out[2] = ch[2].of(v);
            // Also guards the division in of(), as a zero alpha mask has no largest value.
            if (ch[3].mask != 0) {
                const unsigned a = ch[3].of(v);
                for (int c = 0; c < 3; ++c)
                    out[c] = over_white(out[c], a);
            }
            break;
        }
        }
    }
}

} // namespace

std::optional<BedPicture> read_bmp_picture(PictureFile& file)
{
    Layout l;
    if (!read_layout(file, l))
        return std::nullopt;
    const uint64_t row_bits = uint64_t{l.width} * l.bpp;
    const std::size_t used = static_cast<std::size_t>((row_bits + 7) / 8);
    // Rows are padded to a multiple of four bytes. Three pixels at 24 bits are 72 bits: 9 bytes
    // used, stride 12.
    const std::size_t stride = static_cast<std::size_t>((row_bits + 31) / 32 * 4);

    BedPicture p;
    p.width = l.width;
    p.height = l.height;
    // Can stay unfilled because the loop below writes each row exactly once before the picture is
    // returned.
    p.rgb = PictureBytes::uninitialised(std::size_t{l.width} * l.height * 3);
    std::vector<uint8_t> row;
    try {
        row.resize(stride);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    if (p.rgb.empty())
        return std::nullopt;
    // For palette and 24-bit pictures these masks are all 0; decode_row does not touch the
    // channels at those depths.
    const Channel ch[4] = {Channel(l.red), Channel(l.green), Channel(l.blue), Channel(l.alpha)};
    for (uint32_t i = 0; i < l.height; ++i) {
        // The last row need not carry its padding.
        if (!file.read(row.data(), i + 1 == l.height ? used : stride))
            return std::nullopt;
        // Bottom-up files start with the lowest row: with height 3, the first row read lands at y
        // = 2.
        const uint32_t y = l.top_down ? i : l.height - 1 - i;
        decode_row(l, row.data(), p.rgb.data() + std::size_t{y} * l.width * 3, ch);
    }
    return p;
}

} // namespace vantu::jx100
