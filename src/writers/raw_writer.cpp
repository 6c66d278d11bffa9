// The RGB/Q0 writer: the banks of a scan as a headerless file of 24-bit
// pixels, red, green, blue, top row first, and the FAL header file that gives
// its width and height.
//
// The scan stores each pass's lines top to bottom, each from its first dot to
// its last, so the banks are read forwards; the passes are read in step.
#include "src/writers/raw_writer.h"

#include <cstdio>

#include "src/banks/bank_files.h"
#include "src/writers/output_buffer.h"
#include "src/writers/output_file.h"
#include "src/writers/pixel_interleave.h"
#include "src/writers/pixel_reader.h"
#include "src/writers/writer_buffers.h"

namespace vantu {

namespace {

inline constexpr std::size_t RAW_PIXEL_BYTES = 3; // red, green, blue

// The three lines of the FAL header, each ended by CR LF.
std::string fal_text(uint16_t width, uint16_t height)
{
    char size_line[64];
    std::snprintf(size_line, sizeof size_line, "%5d%6d%6d%6d\r\n", int{width}, int{height}, 0, 0);
    std::string text = "F_ALL(V1.00)\r\n";
    text += size_line;
    text += "   1.00   255   255   255   0\r\n";
    return text;
}

// The pixels of a run as raw bytes at out, red, green, blue, each pass's bytes
// taken from the start of the run forwards. Colour: the three passes' bytes.
void put_colour(const PixelRun& run, uint8_t* out)
{
    interleave_three(run.bank[1], run.bank[0], run.bank[2], run.count, ReadOrder::Forward, out);
}

// Grey in one pass: the grey byte three times.
void put_grey(const PixelRun& run, uint8_t* out)
{
    interleave_three(run.bank[0], run.bank[0], run.bank[0], run.count, ReadOrder::Forward, out);
}

// Grey from three passes: the mixed grey byte three times.
void put_mixed_grey(const PixelRun& run, uint8_t* out)
{
    const uint8_t* green = run.bank[0];
    const uint8_t* red = run.bank[1];
    const uint8_t* blue = run.bank[2];
    for (std::size_t i = 0; i < run.count; ++i, out += 3)
        out[0] = out[1] = out[2] = grey_of(red[i], green[i], blue[i]);
}

} // namespace

std::string fal_file_name(const std::string& output_name)
{
    auto slash = output_name.rfind('/');
    std::size_t component = slash == std::string::npos ? 0 : slash + 1;
    auto dot = output_name.rfind('.');
    std::string stem = dot != std::string::npos && dot >= component ? output_name.substr(0, dot) : output_name;
    return stem + ".FAL";
}

void raw_write(ImageGeometry geometry, OutputSpec output, uint16_t bank_count, const BankTable* table)
{
    std::string fal_name = fal_file_name(output.file_name);
    // The FAL file would replace the picture itself.
    if (fal_name == output.file_name)
        output_file_failure(output.file_name);

    WriterBuffers buffers(output.file_name);
    PixelReader banks(table, bank_count, output.tone, geometry, buffers.passes(), ReadOrder::Forward);
    if (!banks.layout_ok())
        output_file_failure(output.file_name);
    OutputBuffer out(buffers.output());
    const uint16_t tone = output.tone;
    const PutPixels put_pixels = tone == TONE_COLOUR ? put_colour
                                 : tone == TONE_GREY_THREE ? put_mixed_grey
                                                           : put_grey;

    OutputFile raw(output.file_name);
    raw.reserve(static_cast<long long>(geometry.width) * geometry.height * RAW_PIXEL_BYTES);
    // Runs end where a bank of any pass ends and where the output buffer
    // becomes due for writing; every pixel is 3 bytes, whatever the tone.
    uint32_t pixels = uint32_t{geometry.width} * geometry.height; // pixels not yet appended
    while (pixels > 0) {
        PixelRun run = banks.next_run(out.pixels_until_due(RAW_PIXEL_BYTES));
        put_pixels(run, out.tail());
        out.advance(run.count * RAW_PIXEL_BYTES);
        pixels -= static_cast<uint32_t>(run.count);
        out.write_when_full(raw);
    }
    out.write_rest(raw);
    banks.finish();
    raw.close();

    // The FAL file, after the raw file is closed. Both are put in place only
    // once both are whole; the raw file stays incomplete (and is removed on a
    // failure, also once in place) until its header is in place too.
    std::string text = fal_text(geometry.width, geometry.height);
    OutputFile fal(fal_name);
    fal.write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    fal.close();
    raw.put_in_place();
    fal.put_in_place();
    fal.keep();
    raw.keep();
}

} // namespace vantu
