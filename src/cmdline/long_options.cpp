// The long options of our own: --quiet taken out of the command line's
// words, --frame and --replace read by the option parser.
#include "src/cmdline/long_options.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "host/charset.h"
#include "host/console.h"
#include "host/reason.h"
#include "src/driver/message.h"

namespace vantu {

namespace {

LongOptions g_run_options; // what this run's command line asked for

} // namespace

LongOptions take_long_options(std::vector<std::string>& words)
{
    LongOptions options;
    auto taken = [&](const std::string& word) {
        if (word == "--quiet") {
            options.quiet = true;
            return true;
        }
        return false;
    };
    words.erase(std::remove_if(words.begin(), words.end(), taken), words.end());
    return options;
}

const LongOptions& run_long_options() { return g_run_options; }

void set_run_long_options(const LongOptions& options) { g_run_options = options; }



namespace {

constexpr std::string_view frame_prefix = "--frame=";
constexpr uint64_t nanometres_per_step = 250000; // the framing screen's step, 0.25 mm
constexpr uint32_t units_per_step = 16;          // the same step in bed units (1/64 mm)
constexpr uint32_t min_length = 256;             // the framing screen's shortest side, 4 mm
constexpr std::size_t max_whole_digits = 6;
constexpr std::size_t max_decimals = 6;

// The frame while it is judged: LEFT, TOP, WIDTH, HEIGHT in bed units, wide
// enough for any value the syntax lets through.
using FrameUnits = std::array<uint32_t, 4>;

// One number of millimetres, in nanometres; nullopt when malformed.
std::optional<uint64_t> read_nanometres(std::string_view text)
{
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view part = point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
    if (whole.empty() || whole.size() > max_whole_digits || part.size() > max_decimals)
        return std::nullopt;
    if (point != std::string_view::npos && part.empty())
        return std::nullopt;
    uint64_t nm = 0;
    for (char c : whole) {
        if (c < '0' || c > '9')
            return std::nullopt;
        nm = nm * 10 + static_cast<uint64_t>(c - '0');
    }
    nm *= 1000000;
    uint64_t scale = 100000;
    for (char c : part) {
        if (c < '0' || c > '9')
            return std::nullopt;
        nm += static_cast<uint64_t>(c - '0') * scale;
        scale /= 10;
    }
    return nm;
}

// Millimetres rounded to whole steps (halves up), as bed units.
uint32_t to_bed_units(uint64_t nanometres)
{
    return static_cast<uint32_t>((nanometres + nanometres_per_step / 2) / nanometres_per_step) * units_per_step;
}

// Bed units as millimetres for a reason line ("12.25").
std::string millimetres(uint32_t units)
{
    const uint32_t quarters = units / units_per_step;
    static const char* const fractions[] = {"", ".25", ".5", ".75"};
    return std::to_string(quarters / 4) + fractions[quarters % 4];
}

// Why a frame does not lie on the bed, for the reason line; empty when it does.
std::string off_bed_reason(const FrameUnits& f)
{
    if (f[2] < min_length || f[3] < min_length)
        return "a frame is at least 4 x 4 mm";
    if (f[0] + f[2] > BED_WIDTH)
        return "LEFT + WIDTH is " + millimetres(f[0] + f[2]) + " mm, the bed is 100 mm across";
    if (f[1] + f[3] > BED_LENGTH)
        return "TOP + HEIGHT is " + millimetres(f[1] + f[3]) + " mm, the bed is 160 mm along";
    return "";
}

// The four numbers of a --frame value in bed units; nullopt when malformed.
std::optional<FrameUnits> read_frame_units(std::string_view value)
{
    FrameUnits units{};
    for (std::size_t k = 0; k < units.size(); ++k) {
        const std::size_t comma = value.find(',');
        if ((k + 1 < units.size()) == (comma == std::string_view::npos))
            return std::nullopt; // three commas, no more and no fewer
        auto nm = read_nanometres(value.substr(0, comma));
        if (!nm)
            return std::nullopt;
        units[k] = to_bed_units(*nm);
        value = comma == std::string_view::npos ? std::string_view{} : value.substr(comma + 1);
    }
    return units;
}

int16_t refuse_invalid(std::string_view token)
{
    host::console_write("[Vantu]: " + host::user_text(token) + host::tx(" は無効なオプションです."));
    return -1;
}

} // namespace

int16_t parse_long_option(ScanSettings& s, std::string_view token)
{
    if (token == "--replace") {
        s.replace_output = true;
        return 0;
    }
    if (token.substr(0, frame_prefix.size()) != frame_prefix)
        return refuse_invalid(token);
    std::optional<FrameUnits> units = read_frame_units(token.substr(frame_prefix.size()));
    if (!units)
        return refuse_invalid(token);
    if (std::string why = off_bed_reason(*units); !why.empty()) {
        msg_print(host::tx("読み取り範囲が原稿台を超えています."));
        host::reason_line(std::string(token) + ": " + why);
        return -1;
    }
    FrameArea frame;
    frame.pos_x = static_cast<uint16_t>((*units)[0]); // LEFT, across the bed
    frame.pos_y = static_cast<uint16_t>((*units)[1]); // TOP, along its travel
    frame.len_x = static_cast<uint16_t>((*units)[2]); // WIDTH
    frame.len_y = static_cast<uint16_t>((*units)[3]); // HEIGHT
    s.given_frame = frame;
    return 0;
}

} // namespace vantu
