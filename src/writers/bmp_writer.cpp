// The BMP writer: an uncompressed Windows bitmap from the banks of a scan.
//
// The scan stores each pass's lines top to bottom, each line from its last dot
// to its first; reading the pass's banks from the last to the first and each
// bank from its end backwards therefore gives the last line first, each line
// from dot 0 to dot W - 1: the bitmap's bottom-up row order. The passes are
// read in step, so one set of banks gives complete colour pixels.
#include "src/writers/bmp_writer.h"

#include <algorithm>

#include "src/banks/bank_files.h"
#include "src/driver/units.h"
#include "src/writers/bmp_layout.h"
#include "src/writers/output_buffer.h"
#include "src/writers/output_file.h"
#include "src/writers/pixel_interleave.h"
#include "src/writers/pixel_reader.h"
#include "src/writers/writer_buffers.h"

namespace vantu {

namespace {

inline constexpr uint16_t BMP_TYPE = 0x4D42;          // "BM" as a little-endian word
inline constexpr uint16_t BMP_PLANES = 1;             // colour planes, always 1
inline constexpr uint16_t BMP_GREY_BITS = 8;          // bits per pixel of the grey tones
inline constexpr uint16_t BMP_COLOUR_BITS = 24;       // bits per pixel of colour
inline constexpr uint32_t BMP_COMPRESSION_NONE = 0;   // BI_RGB
inline constexpr uint32_t BMP_GREY_COLOURS = 256;     // palette entries of the grey tones

// The file header, the info header and (grey) the palette, at the start of the buffer.
void put_headers(OutputBuffer& out, const ImageGeometry& g, uint16_t tone)
{
    bool grey = bmp_tone_is_grey(tone);
    uint32_t palette = bmp_palette_bytes(tone);
    uint32_t image = bmp_stride(tone, g.width) * g.height;

    out.put16(BMP_TYPE);                                         // type
    out.put32(bmp_file_bytes(tone, g.width, g.height));          // file size
    out.put16(0);                                                // reserved
    out.put16(0);                                                // reserved
    out.put32(BMP_FILE_HEADER_BYTES + BMP_INFO_HEADER_BYTES + palette); // offset of the pixel data

    out.put32(BMP_INFO_HEADER_BYTES);                            // info header size
    out.put32(g.width);                                          // width
    out.put32(g.height);                                         // height, positive: rows bottom-up
    out.put16(BMP_PLANES);                                       // planes
    out.put16(grey ? BMP_GREY_BITS : BMP_COLOUR_BITS);           // bits per pixel
    out.put32(BMP_COMPRESSION_NONE);                             // compression
    out.put32(image);                                            // image size
    out.put32(unit_convert(g.x_res_unit, g.x_res, UNIT_DOTS_PER_METRE)); // horizontal resolution
    out.put32(unit_convert(g.y_res_unit, g.y_res, UNIT_DOTS_PER_METRE)); // vertical resolution
    out.put32(grey ? BMP_GREY_COLOURS : 0);                      // colours used
    out.put32(0);                                                // important colours

    if (grey) {
        // Entry i is blue i, green i, red i, 0: index i shows grey level i.
        for (uint32_t i = 0; i < BMP_GREY_COLOURS; ++i) {
            out.put8(static_cast<uint8_t>(i));
            out.put8(static_cast<uint8_t>(i));
            out.put8(static_cast<uint8_t>(i));
            out.put8(0);
        }
    }
}

// The pixels of a run as bitmap bytes at out, each pass's bytes taken from
// the end of the run backwards (the scan stored the lines from their last dot).
// Colour: blue, green, red.
void put_colour(const PixelRun& run, uint8_t* out)
{
    interleave_three(run.bank[2], run.bank[0], run.bank[1], run.count, ReadOrder::Backward, out);
}

// Grey in one pass: the grey byte.
void put_grey(const PixelRun& run, uint8_t* out)
{
    const uint8_t* grey = run.bank[0];
    for (std::size_t i = run.count; i-- > 0;)
        *out++ = grey[i];
}

// Grey from three passes: the mixed grey byte.
void put_mixed_grey(const PixelRun& run, uint8_t* out)
{
    const uint8_t* green = run.bank[0];
    const uint8_t* red = run.bank[1];
    const uint8_t* blue = run.bank[2];
    for (std::size_t i = run.count; i-- > 0;)
        *out++ = grey_of(red[i], green[i], blue[i]);
}

} // namespace

void bmp_write(ImageGeometry geometry, OutputSpec output, uint16_t bank_count, const BankTable* table)
{
    WriterBuffers buffers(output.file_name);
    PixelReader banks(table, bank_count, output.tone, geometry, buffers.passes(), ReadOrder::Backward);
    if (!banks.layout_ok())
        output_file_failure(output.file_name);
    OutputBuffer out(buffers.output());
    const uint16_t tone = output.tone;
    const uint32_t width = geometry.width;
    const uint32_t pixel_bytes = bmp_bytes_per_pixel(tone);
    const uint32_t padding = bmp_stride(tone, geometry.width) - pixel_bytes * width;
    const PutPixels put_pixels = tone == TONE_COLOUR ? put_colour
                                 : tone == TONE_GREY_THREE ? put_mixed_grey
                                                           : put_grey;

    put_headers(out, geometry, tone);
    OutputFile file(output.file_name);
    file.reserve(bmp_file_bytes(tone, geometry.width, geometry.height));

    // Runs end where a bank of any pass ends, where a row ends (its padding
    // follows) and where the output buffer becomes due for writing.
    uint32_t pixels = width * geometry.height; // pixels not yet appended
    uint32_t column = 0;                       // pixels of the current row appended
    while (pixels > 0) {
        std::size_t most = std::min<std::size_t>(width - column, out.pixels_until_due(pixel_bytes));
        PixelRun run = banks.next_run(most);
        put_pixels(run, out.tail());
        out.advance(run.count * pixel_bytes);
        pixels -= static_cast<uint32_t>(run.count);
        column += static_cast<uint32_t>(run.count);
        if (column == width) {
            out.fill_bytes(0, padding);
            column = 0;
        }
        out.write_when_full(file);
    }
    out.write_rest(file);
    banks.finish();
    file.close();
    file.put_in_place();
    file.keep();
}

} // namespace vantu
