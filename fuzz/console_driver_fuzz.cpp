// Fuzz target: the console driver of the virtual PC-98 on any byte stream, in
// either console charset (the first byte chooses, and how the stream is cut
// into the pieces the program would write).
//
// Checked: the stream written in pieces leaves the same text screen as written
// in one (characters and sequences split between writes are kept until their
// end arrives).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_input.h"
#include "host/charset.h"
#include "machine/console_driver.h"
#include "machine/text_screen.h"

using namespace vantu;

namespace {

bool same_screen(machine::TextScreen& a, machine::TextScreen& b)
{
    return std::memcmp(a.codes(), b.codes(), machine::text_bytes) == 0 &&
           std::memcmp(a.attributes(), b.attributes(), machine::text_bytes) == 0 &&
           a.cursor_row() == b.cursor_row() && a.cursor_col() == b.cursor_col() &&
           a.cursor_shown() == b.cursor_shown() && a.function_keys_shown() == b.function_keys_shown();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz::report_program_exit();
    fuzz::FuzzInput in(data, size);
    const uint8_t choice = in.byte();
    const host::Charset charset = (choice & 1) ? host::Charset::Sjis : host::Charset::Utf8;
    const std::size_t piece = 1 + (choice >> 1) % 16;
    const std::string stream = in.rest();

    machine::TextScreen whole_screen;
    machine::ConsoleDriver whole(whole_screen);
    whole.input(stream, charset);

    machine::TextScreen pieces_screen;
    machine::ConsoleDriver pieces(pieces_screen);
    for (std::size_t at = 0; at < stream.size(); at += piece) {
        pieces.input(std::string_view(stream).substr(at, piece), charset);
    }
    if (!same_screen(whole_screen, pieces_screen))
        fuzz::property_failed("written in pieces the stream shows another screen");
    return 0;
}
