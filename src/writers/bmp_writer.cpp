// The BMP writer: an uncompressed Windows bitmap from the banks of a scan.
//
// The scan stores each pass's lines top to bottom, each line from its last dot
// to its first; reading the pass's banks from the last to the first and each
// bank from its end backwards therefore gives the last line first, each line
// from dot 0 to dot W - 1: the bitmap's bottom-up row order. The passes are
// read in step, so one set of banks gives complete colour pixels.
#include "src/writers/bmp_writer.h"


#include "src/banks/bank_files.h"
#include "src/driver/units.h"
#include "src/writers/bmp_layout.h"
#include "src/writers/output_buffer.h"
#include "src/writers/output_file.h"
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

} // namespace

void bmp_write(ImageGeometry geometry, OutputSpec output, uint16_t bank_count, const BankTable* table)
{
    WriterBuffers buffers(output.file_name);
    PixelReader banks(table, bank_count, output.tone, geometry, buffers.passes(), ReadOrder::Backward);
    if (!banks.layout_ok())
        output_file_failure(output.file_name);
    OutputBuffer out(buffers.output());
    uint16_t tone = output.tone;
    uint32_t padding = bmp_stride(tone, geometry.width) - bmp_bytes_per_pixel(tone) * geometry.width;

    put_headers(out, geometry, tone);
    OutputFile file(output.file_name);

    for (uint32_t row = 0; row < geometry.height; ++row) {
        for (uint32_t column = 0; column < geometry.width; ++column) {
            PassSample s = banks.next();
            if (tone == TONE_COLOUR) {
                out.put8(s.blue);
                out.put8(s.green);
                out.put8(s.red);
            } else if (tone == TONE_GREY_THREE) {
                out.put8(grey_of(s));
            } else {
                out.put8(s.green);
            }
            if (column + 1 == geometry.width)
                out.fill_bytes(0, padding);
            out.write_when_full(file);
        }
    }
    out.write_rest(file);
    file.close();
    file.keep();
}

} // namespace vantu
