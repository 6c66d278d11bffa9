// The screenshot: the composed screen as a 640 x 400 RGB PNG, encoded in
// memory and written as one whole file.
#include <png.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "host/replacing_file.h"
#include "machine/pc98_machine.h"

namespace vantu::machine {

namespace {

// Appends what libpng writes to a byte vector.
void append_bytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void flush_nothing(png_structp) {}

// The picture as PNG bytes; false on any libpng error.
bool encode_png(const ScreenPicture& picture, std::vector<unsigned char>& out)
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
    png_set_write_fn(png, &out, append_bytes, flush_nothing);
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

namespace {

// The reason a step of the writing failed: the system's words for the error
// it left, or what stands at the path when that is no regular file.
std::string failure_reason(const std::string& path)
{
    const int e = errno;
    const host::PathKind at = host::path_kind(path);
    if (at == host::PathKind::Directory)
        return "a directory is there";
    if (at == host::PathKind::Other)
        return "something other than a regular file is there";
    return std::strerror(e);
}

} // namespace

bool write_screenshot(Pc98Machine& machine, const std::string& path, std::string* why)
{
    auto picture = std::make_unique<ScreenPicture>();
    {
        std::lock_guard<std::mutex> lock(machine.lock());
        machine.compose(*picture);
    }
    std::vector<unsigned char> png;
    if (!encode_png(*picture, png)) {
        if (why)
            *why = "the picture could not be encoded";
        return false;
    }
    // Written under a name of its own and renamed over the path when whole:
    // never through a link, never into a FIFO or a device, and on a failure
    // only that file of our own is removed.
    host::ReplacingFile file;
    errno = 0;
    if (file.create(path, host::Privacy::Shared) != host::dos_ok ||
        file.write(png.data(), png.size()) != host::dos_ok || file.replace() != host::dos_ok) {
        if (why)
            *why = failure_reason(path);
        file.discard();
        return false;
    }
    return true;
}

} // namespace vantu::machine
