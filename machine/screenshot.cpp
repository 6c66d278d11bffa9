// The screenshot: the composed screen as a 640 x 400 RGB PNG.
#include <png.h>

#include <cstdio>
#include <memory>

#include "machine/pc98_machine.h"

namespace vantu::machine {

namespace {

// Writes the picture to an open file; false on any libpng error.
bool write_png(std::FILE* f, const ScreenPicture& picture)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // libpng reports its errors by a long jump back here; nothing set up below
    // needs unwinding.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, ScreenPicture::width, ScreenPicture::height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < ScreenPicture::height; ++y)
        png_write_row(png, picture.rgb.data() + 3 * static_cast<std::size_t>(y) * ScreenPicture::width);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool write_screenshot(Pc98Machine& machine, const std::string& path)
{
    auto picture = std::make_unique<ScreenPicture>();
    {
        std::lock_guard<std::mutex> lock(machine.lock());
        machine.compose(*picture);
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool written = write_png(f, *picture);
    const bool flushed = std::fflush(f) == 0 && !std::ferror(f);
    const bool closed = std::fclose(f) == 0;
    if (written && flushed && closed)
        return true;
    std::remove(path.c_str()); // no half-written picture stays behind
    return false;
}

} // namespace vantu::machine
