#include "jx100/png_picture.h"

#include <png.h>

#include <csetjmp>

namespace vantu::jx100 {

namespace {

// libpng's reader: exactly the bytes asked for, or an error (the file ends).
void read_bytes(png_structp png, png_bytep data, png_size_t n)
{
    auto* file = static_cast<PictureFile*>(png_get_io_ptr(png));
    if (!file->read(data, n))
        png_error(png, "the file ends early");
}

// Errors end the decoding (back to its setjmp) without a word on the console;
// warnings are not shown either.
void on_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void on_warning(png_structp, png_const_charp) {}

// What the decoding leaves: the pixels as libpng gives them.
struct Decoded {
    uint32_t width = 0;
    uint32_t height = 0;
    unsigned channels = 0; // 3 (RGB) or 4 (RGBA)
    PictureBytes bytes;    // width x height x channels
};

// The decoding between setjmp and png_longjmp: it holds no object of its own
// that needs destroying, so an error jumping back out of libpng skips none.
bool decode(png_structp png, png_infop info, Decoded& out)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_user_limits(png, max_picture_side, max_picture_side);
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info);
    const png_uint_32 h = png_get_image_height(png, info);
    if (!picture_size_allowed(w, h))
        return false;
    const int colour = png_get_color_type(png, info);
    png_set_strip_16(png);
    png_set_packing(png);
    if (colour == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colour == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    out.channels = png_get_channels(png, info);
    const std::size_t stride = std::size_t{w} * out.channels;
    if ((out.channels != 3 && out.channels != 4) || png_get_rowbytes(png, info) != stride)
        return false;
    out.width = w;
    out.height = h;
    out.bytes = PictureBytes::uninitialised(stride * h);
    if (out.bytes.empty())
        return false;
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < h; ++y)
            png_read_row(png, out.bytes.data() + stride * y, nullptr);
    }
    png_read_end(png, nullptr);
    return true;
}

// Lays each of the `pixels` pixels of `rgba` (red, green, blue, opacity) over
// white in place, leaving pixels x 3 bytes of RGB.
void compose_over_white(PictureBytes& rgba, std::size_t pixels)
{
    uint8_t* d = rgba.data();
    // Front to back: pixel i's RGB (at 3i) never overtakes its RGBA (at 4i).
    for (std::size_t i = 0; i < pixels; ++i) {
        const unsigned a = d[4 * i + 3];
        const uint8_t r = over_white(d[4 * i + 0], a);
        const uint8_t g = over_white(d[4 * i + 1], a);
        const uint8_t b = over_white(d[4 * i + 2], a);
        d[3 * i + 0] = r;
        d[3 * i + 1] = g;
        d[3 * i + 2] = b;
    }
    rgba.shrink(pixels * 3);
}

} // namespace

std::optional<BedPicture> read_png_picture(PictureFile& file)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
    if (png == nullptr)
        return std::nullopt;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return std::nullopt;
    }
    png_set_read_fn(png, &file, read_bytes);
    Decoded d;
    const bool ok = decode(png, info, d);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok)
        return std::nullopt;
    const std::size_t pixels = std::size_t{d.width} * d.height;
    if (d.channels == 4)
        compose_over_white(d.bytes, pixels);
    BedPicture p;
    p.width = d.width;
    p.height = d.height;
    p.rgb = std::move(d.bytes);
    return p;
}

} // namespace vantu::jx100
