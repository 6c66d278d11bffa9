// Fuzz target: one option line through parse_options on fresh settings, in
// either mode (the first byte chooses), with the virtual PC-98 as the machine
// (the options "off" and "hio" reach its ports and the standard output).
//
// In command-line mode a line whose options hold "#", "h" or "?" is passed
// over: those end the process (the version's exit) or wait for a key (the
// usage pager). Anywhere in the token, not only first: a value with a bad
// character lets the names after it in the table match the rest of the token
// (-r1x,# shows the version).
//
// Checked after a line that is accepted: both resolutions are in dots per
// metre and not 0; the data port is the status port + 2; no path is longer
// than the host allows; and, unless "err-" switched the checks off, every
// final check holds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "host/files.h"
#include "fuzz/virtual_pc98.h"
#include "src/cmdline/option_parser.h"

using namespace vantu;

namespace {

// The tokens parse_options looks at: the pieces before each blank, each cut
// at a NUL byte.
template <typename Fn> void for_each_token(const std::string& line, Fn fn)
{
    std::size_t start = 0;
    for (std::size_t blank = line.find(' '); blank != std::string::npos; blank = line.find(' ', start)) {
        std::string_view token(line.data() + start, blank - start);
        fn(token.substr(0, token.find('\0')));
        start = blank + 1;
    }
}

bool begins(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// An option token that may reach "#", "h" or "?" ("hio" first ends the parse).
bool ends_the_process(std::string_view token)
{
    if (!begins(token, "-") || begins(token, "-hio"))
        return false;
    return token.find_first_of("#h?") != std::string_view::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz::report_program_exit();
    fuzz::virtual_pc98();
    fuzz::FuzzInput in(data, size);
    const uint16_t mode = (in.byte() & 1) ? PARSE_ENVIRONMENT : PARSE_COMMAND_LINE;
    const std::string line = in.rest();

    bool skip = false;
    bool checks_off = false;
    for_each_token(line, [&](std::string_view token) {
        skip = skip || (mode == PARSE_COMMAND_LINE && ends_the_process(token));
        checks_off = checks_off || begins(token, "-err-");
    });
    if (skip)
        return 0;

    reset_option_parser();
    ScanSettings s;
    if (parse_options(s, mode, line) != 0)
        return 0;

    const ImageGeometry& g = s.geometry;
    if (g.x_res_unit != 0 || g.y_res_unit != 0)
        fuzz::property_failed("resolutions left in another unit");
    if (g.x_res == 0 || g.y_res == 0)
        fuzz::property_failed("a zero resolution accepted");
    if (s.ports.data_port != static_cast<uint16_t>(s.ports.status_port + 2))
        fuzz::property_failed("data port is not status port + 2");
    if (s.output.file_name.size() > host::max_path_bytes)
        fuzz::property_failed("output path longer than the host allows");
    for (const auto& dir : s.output.temp_dir) {
        if (dir.size() > host::max_path_bytes)
            fuzz::property_failed("temporary directory longer than the host allows");
    }
    if (!checks_off) {
        if (g.x_res < 254 || g.x_res > 64000 || g.y_res < 254 || g.y_res > 64000)
            fuzz::property_failed("resolution out of range accepted");
        if (g.x_res / g.y_res > 8 || g.y_res / g.x_res > 8)
            fuzz::property_failed("aspect ratio above 8 accepted");
        if (s.mode.brightness > 6)
            fuzz::property_failed("brightness above 6 accepted");
        if (s.ports.status_port % 4 != 0)
            fuzz::property_failed("card address not a multiple of 4 accepted");
    }
    return 0;
}
