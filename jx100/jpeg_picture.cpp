#include "jx100/jpeg_picture.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

namespace vantu::jx100 {

namespace {

constexpr std::size_t source_bytes = 1 << 14; // read from the file per refill
// The most scans a picture may have. A progressive picture has about ten; a
// hostile one can repeat scans by the thousand, each a pass over the whole
// picture, and keep the run busy for minutes.
constexpr int max_scans = 500;

// libjpeg's error handling: an error jumps back to the decoding's setjmp;
// no message reaches the console.
struct Errors {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

void on_error(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<Errors*>(cinfo->err)->jump, 1); }
void on_message(j_common_ptr) {}

// The compressed bytes, taken from the picture file. libjpeg asks for bytes
// past the end only when the file is cut short: that ends the decoding as an
// error at once (where libjpeg itself would make up an end marker and fill the
// rest of the picture with grey).
struct Source {
    jpeg_source_mgr mgr;
    PictureFile* file;
    JOCTET buf[source_bytes];
};

// Called by libjpeg as it goes: ends the decoding as an error past max_scans.
void watch_scans(j_common_ptr cinfo)
{
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > max_scans) {
        cinfo->err->msg_code = JERR_NOT_COMPILED; // any code: no message is shown
        cinfo->err->error_exit(cinfo);
    }
}

void init_source(j_decompress_ptr) {}
void term_source(j_decompress_ptr) {}

boolean fill_input_buffer(j_decompress_ptr cinfo)
{
    auto* s = reinterpret_cast<Source*>(cinfo->src);
    const std::size_t n = s->file->read_some(s->buf, sizeof s->buf);
    if (n == 0) {
        cinfo->err->msg_code = JERR_INPUT_EOF;
        cinfo->err->error_exit(reinterpret_cast<j_common_ptr>(cinfo));
    }
    s->mgr.next_input_byte = s->buf;
    s->mgr.bytes_in_buffer = n;
    return TRUE;
}

void skip_input_data(j_decompress_ptr cinfo, long n)
{
    auto* s = reinterpret_cast<Source*>(cinfo->src);
    while (n > 0) {
        if (s->mgr.bytes_in_buffer == 0)
            fill_input_buffer(cinfo);
        const std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(n), s->mgr.bytes_in_buffer);
        s->mgr.next_input_byte += k;
        s->mgr.bytes_in_buffer -= k;
        n -= static_cast<long>(k);
    }
}

// What the decoding leaves.
struct Decoded {
    uint32_t width = 0;
    uint32_t height = 0;
    PictureBytes rgb;          // width x height x 3
    std::vector<uint8_t> cmyk; // one row of a CMYK picture, before it is made RGB
};

// CMYK to RGB, for a picture stored inverted (Adobe) or not.
void cmyk_row(const uint8_t* in, uint8_t* out, uint32_t width, bool inverted)
{
    for (uint32_t x = 0; x < width; ++x, in += 4, out += 3) {
        const unsigned k = inverted ? in[3] : 255u - in[3];
        for (int c = 0; c < 3; ++c) {
            const unsigned v = inverted ? in[c] : 255u - in[c];
            out[c] = static_cast<uint8_t>((v * k + 127) / 255);
        }
    }
}

// The decoding between setjmp and longjmp: it holds no object of its own that
// needs destroying, so an error jumping back out of libjpeg skips none.
bool decode(jpeg_decompress_struct& cinfo, Errors& errors, Source& source, jpeg_progress_mgr& progress, Decoded& out)
{
    if (setjmp(errors.jump))
        return false;
    jpeg_create_decompress(&cinfo);
    cinfo.src = &source.mgr;
    cinfo.progress = &progress;
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK)
        return false;
    if (!picture_size_allowed(cinfo.image_width, cinfo.image_height))
        return false;
    // A progressive picture keeps all its coefficients until the last scan;
    // libjpeg refuses one whose decoding would need more than the largest
    // picture itself (having no backing store, it then ends with an error).
    cinfo.mem->max_memory_to_use = static_cast<long>(max_picture_bytes);
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_components != (cmyk ? 4 : 3) || cinfo.output_width != cinfo.image_width ||
        cinfo.output_height != cinfo.image_height)
        return false;
    out.width = cinfo.output_width;
    out.height = cinfo.output_height;
    const std::size_t stride = std::size_t{out.width} * 3;
    out.rgb = PictureBytes::uninitialised(stride * out.height);
    if (out.rgb.empty())
        return false;
    if (cmyk)
        out.cmyk.resize(std::size_t{out.width} * 4);
    while (cinfo.output_scanline < cinfo.output_height) {
        uint8_t* row = out.rgb.data() + stride * cinfo.output_scanline;
        JSAMPROW target = cmyk ? out.cmyk.data() : row;
        if (jpeg_read_scanlines(&cinfo, &target, 1) != 1)
            return false;
        if (cmyk)
            cmyk_row(out.cmyk.data(), row, out.width, cinfo.saw_Adobe_marker);
    }
    jpeg_finish_decompress(&cinfo);
    return true;
}

} // namespace

std::optional<BedPicture> read_jpeg_picture(PictureFile& file)
{
    jpeg_decompress_struct cinfo{};
    Errors errors{};
    cinfo.err = jpeg_std_error(&errors.mgr);
    errors.mgr.error_exit = on_error;
    errors.mgr.output_message = on_message;
    auto source = std::make_unique<Source>();
    source->mgr.init_source = init_source;
    source->mgr.fill_input_buffer = fill_input_buffer;
    source->mgr.skip_input_data = skip_input_data;
    source->mgr.resync_to_restart = jpeg_resync_to_restart;
    source->mgr.term_source = term_source;
    source->file = &file;
    jpeg_progress_mgr progress{};
    progress.progress_monitor = watch_scans;
    Decoded d;
    bool ok = false;
    try {
        ok = decode(cinfo, errors, *source, progress, d);
    } catch (const std::bad_alloc&) {
        ok = false; // the CMYK row did not fit
    }
    jpeg_destroy_decompress(&cinfo);
    if (!ok)
        return std::nullopt;
    BedPicture p;
    p.width = d.width;
    p.height = d.height;
    p.rgb = std::move(d.rgb);
    return p;
}

} // namespace vantu::jx100
