#include "jx100/png_picture.h"

#include <png.h>

#include <csetjmp>
#include <new>
#include <vector>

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

// What the decoding leaves: the picture's red, green and blue.
struct Decoded {
    uint32_t width = 0;
    uint32_t height = 0;
    PictureBytes rgb;      // width x height x 3
    std::vector<uint8_t> row; // one row as libpng gives it, for a picture with alpha
};

// Lays each of the `pixels` pixels of `rgba` (red, green, blue, opacity) over
// white into `rgb`.
void compose_over_white(const uint8_t* rgba, uint8_t* rgb, std::size_t pixels)
{
    for (std::size_t i = 0; i < pixels; ++i) {
        const unsigned a = rgba[4 * i + 3];
        rgb[3 * i + 0] = over_white(rgba[4 * i + 0], a);
        rgb[3 * i + 1] = over_white(rgba[4 * i + 1], a);
        rgb[3 * i + 2] = over_white(rgba[4 * i + 2], a);
    }
}

// The transformations to 8-bit RGB or RGBA; returns the number of passes.
int set_transformations(png_structp png, png_infop info)
{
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
    return png_set_interlace_handling(png);
}

// The decoding between setjmp and png_longjmp: it holds no object of its own
// that needs destroying, so an error jumping back out of libpng skips none.
// A picture with alpha is composed over white row by row as it comes, so
// that no more than its RGB is ever held (an interlaced one needs its passes
// together: it is held with its alpha until the last).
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
    const int passes = set_transformations(png, info);
    png_read_update_info(png, info);
    const unsigned channels = png_get_channels(png, info);
    const std::size_t stride = std::size_t{w} * channels;
    if ((channels != 3 && channels != 4) || png_get_rowbytes(png, info) != stride)
        return false;
    out.width = w;
    out.height = h;
    const std::size_t pixels = std::size_t{w} * h;
    const bool by_rows = channels == 4 && passes == 1;
    out.rgb = PictureBytes::uninitialised(by_rows ? pixels * 3 : stride * h);
    if (out.rgb.empty())
        return false;
    if (by_rows) {
        out.row.resize(stride);
        for (png_uint_32 y = 0; y < h; ++y) {
            png_read_row(png, out.row.data(), nullptr);
            compose_over_white(out.row.data(), out.rgb.data() + std::size_t{w} * 3 * y, w);
        }
    } else {
        for (int pass = 0; pass < passes; ++pass)
            for (png_uint_32 y = 0; y < h; ++y)
                png_read_row(png, out.rgb.data() + stride * y, nullptr);
        if (channels == 4) {
            // Front to back in place: pixel i's RGB (at 3i) never overtakes its RGBA (at 4i).
            compose_over_white(out.rgb.data(), out.rgb.data(), pixels);
            out.rgb.shrink(pixels * 3);
        }
    }
    png_read_end(png, nullptr);
    return true;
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
    bool ok = false;
    try {
        ok = decode(png, info, d);
    } catch (const std::bad_alloc&) {
        ok = false; // the row did not fit
    }
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok)
        return std::nullopt;
    BedPicture p;
    p.width = d.width;
    p.height = d.height;
    p.rgb = std::move(d.rgb);
    return p;
}

} // namespace vantu::jx100
