// The option parser: one line of options into the settings.
//
// The line is cut at every blank (the command line's words come as tokens
// already, each whole); a token that begins with "-" is an option,
// any other token (also an empty one, and one that begins with "/", which is
// an absolute path on this host) is the output file name. An option is found
// by trying every name of the ordered table at the read position; the first
// that matches wins, because a match sets OPT_MATCHED and every later attempt
// fails while it is set. A value reader that meets a bad character clears that
// flag again, so later names may still match the rest of such a token; the
// token is then refused all the same.
//
// After the last token both resolutions are brought to dots per metre and,
// unless "err-" has switched them off for good, the values are checked.
#include "src/cmdline/option_parser.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "host/charset.h"
#include "host/console.h"
#include "host/exit.h"
#include "host/files.h"
#include "host/reason.h"
#include "src/cmdline/field_readers.h"
#include "src/cmdline/long_options.h"
#include "src/cmdline/option_cursor.h"
#include "src/cmdline/usage.h"
#include "src/driver/message.h"
#include "src/driver/units.h"
#include "src/pc98/display.h"
#include "src/scanner/handshake.h"

namespace vantu {

namespace {

using host::tx;

// 1 when the program starts; "err-" sets it to 0 for this and every later call.
uint16_t check_values = 1;

enum class OptionId {
    ZDA, ZDB, ZPA, ZPB, ZPC,       // z mode
    QH, QV,                         // quality
    PSS_OFF, PS_OFF,                // no trial-read offer
    PSF_OFF, PSF,                   // preview fill
    R, D,                           // resolution in dots per mm or ppi
    EM,                             // mirror
    L,                              // brightness
    SB, SR, SQ,                     // output format
    TP1, TP2, TP3,                  // temporary directories
    OC, OM3, OM,                    // image type
    OFF,                            // carriage home
    VERSION,                        // "#"
    IO, HIO,                        // card address, switch diagram
    H, QUESTION,                    // usage text
    ERR_OFF,                        // checks off
};

enum class Reach {
    BothModes,       // acts on the VNT line and on the command line
    CommandLineOnly, // recognised on the VNT line, but does nothing there
};

struct OptionEntry {
    std::string_view name; // matched by prefix, case-sensitive
    OptionId id;           // what it does
    Reach reach;           // where it acts
};

// The option names in the order they are tried.
constexpr std::array<OptionEntry, 31> option_table = {{
    {"zda", OptionId::ZDA, Reach::BothModes},
    {"zdb", OptionId::ZDB, Reach::BothModes},
    {"zpa", OptionId::ZPA, Reach::BothModes},
    {"zpb", OptionId::ZPB, Reach::BothModes},
    {"zpc", OptionId::ZPC, Reach::BothModes},
    {"qh", OptionId::QH, Reach::BothModes},
    {"qv", OptionId::QV, Reach::BothModes},
    {"pss-", OptionId::PSS_OFF, Reach::BothModes},
    {"ps-", OptionId::PS_OFF, Reach::BothModes},
    {"psf-", OptionId::PSF_OFF, Reach::BothModes},
    {"psf", OptionId::PSF, Reach::BothModes},
    {"r", OptionId::R, Reach::BothModes},
    {"d", OptionId::D, Reach::BothModes},
    {"em", OptionId::EM, Reach::BothModes},
    {"l", OptionId::L, Reach::BothModes},
    {"sb", OptionId::SB, Reach::BothModes},
    {"sr", OptionId::SR, Reach::BothModes},
    {"sq", OptionId::SQ, Reach::BothModes},
    {"tp1", OptionId::TP1, Reach::BothModes},
    {"tp2", OptionId::TP2, Reach::BothModes},
    {"tp3", OptionId::TP3, Reach::BothModes},
    {"oc", OptionId::OC, Reach::BothModes},
    {"om3", OptionId::OM3, Reach::BothModes},
    {"om", OptionId::OM, Reach::BothModes},
    {"off", OptionId::OFF, Reach::CommandLineOnly},
    {"#", OptionId::VERSION, Reach::CommandLineOnly},
    {"io", OptionId::IO, Reach::BothModes},
    {"hio", OptionId::HIO, Reach::CommandLineOnly},
    {"h", OptionId::H, Reach::CommandLineOnly},
    {"?", OptionId::QUESTION, Reach::CommandLineOnly},
    {"err-", OptionId::ERR_OFF, Reach::BothModes},
}};
// An empty name would match every token.
static_assert(std::ranges::none_of(option_table, [](const OptionEntry& e) { return e.name.empty(); }));

// A resolution while the line is parsed: unit code and value.
struct WorkingResolution {
    uint16_t unit; // UnitConverter code
    uint32_t value; // value in that unit
};

// What one call works on.
struct ParseState {
    ScanSettings& s;        // the settings being changed
    uint16_t mode;          // PARSE_COMMAND_LINE or PARSE_ENVIRONMENT
    WorkingResolution x;    // working x resolution
    WorkingResolution y;    // working y resolution
    std::string_view resolution_token; // the last "r" or "d" token of the line, for reason lines
    std::string_view brightness_token; // the last "l" token
    std::string_view address_token;    // the last "io" token
};

// An I/O address as the option writes it ("D2H").
std::string hex_address(uint16_t address)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    do {
        text.insert(text.begin(), digits[address % 16]);
        address = static_cast<uint16_t>(address / 16);
    } while (address != 0);
    return text + "H";
}

// The program message for a path or an option line beyond the host's capacity.
void say_too_long() { msg_print(tx("パス名またはオプションが長すぎます.")); }

// The output file name for a file-name word: the word itself when it begins
// with "/", else the current directory, "/" and the word. Nothing when the
// current directory cannot be had (one deeper than the host's path capacity):
// the name would be too long.
std::optional<std::string> output_path(std::string_view word)
{
    if (!word.empty() && word.front() == '/')
        return std::string(word);
    std::optional<std::string> path = host::current_directory();
    if (!path)
        return std::nullopt;
    if (path->empty() || path->back() != '/')
        *path += '/';
    *path += word;
    return path;
}

// The resolution options "r" and "d": one value for both directions or "x,y".
void read_resolution(ParseState& st, OptionCursor& c, uint16_t unit)
{
    uint16_t a = 0;
    uint16_t b = 0;
    if (read_tenths_field(c, a, FieldMode::First) == -1)
        b = a;
    else
        read_tenths_field(c, b, FieldMode::Last);
    st.x = {unit, a};
    st.y = {unit, b};
}

// "tp1".."tp3": the rest of the token, as given. False when it is empty (the
// temporary-path message: an empty directory would stand for the root) or too long.
bool set_temp_dir(ParseState& st, const OptionCursor& c, std::size_t k)
{
    std::string_view dir = c.rest();
    if (dir.empty()) {
        msg_bad_temp_path("");
        return false;
    }
    if (dir.size() > host::max_path_bytes) {
        say_too_long();
        return false;
    }
    st.s.output.temp_dir[k] = std::string(dir);
    return true;
}

// "off": the carriage back to its home position, through the ports set so far.
int16_t return_carriage(const ScanSettings& s)
{
    scn_set_ports(s.ports.status_port, s.ports.data_port);
    scn_release();
    if (scn_timed_out())
        msg_print(tx("スキャナが応答しません."));
    else
        msg_print(tx("スキャナを初期位置に戻しました."));
    return PARSE_DONE;
}

// "hio": the switch diagram for the address of the token. A malformed address
// shows nothing (nullopt: the token is then refused as an invalid option or a
// bad number).
std::optional<int16_t> show_switches(OptionCursor& c)
{
    uint16_t a = 0;
    read_hex_field(c, a, FieldMode::Last);
    if (c.opt_flags & OPT_BAD_NUMBER)
        return std::nullopt;
    if (switch_diagram_show(a) != 0)
        msg_print(tx("指定したI/Oアドレスは設定できません."));
    return PARSE_DONE;
}

// "oc", "om3", "om": the three settings of one image type go together.
void set_image_type(ScanSettings& s, uint16_t tone, uint8_t channels, uint8_t bytes_per_pixel)
{
    s.output.tone = tone;
    s.output.channels = channels;
    s.geometry.bytes_per_pixel = bytes_per_pixel;
}

// "sb", "sr", "sq": the format code and the extension the driver may append.
void set_format(ScanSettings& s, uint16_t format, const char* extension)
{
    s.output.format = format;
    s.output.extension = extension;
}

// Does what the option stands for. A result ends the parse with it; nullopt
// goes on with the next name of the table.
std::optional<int16_t> apply_option(ParseState& st, OptionCursor& c, OptionId id)
{
    ScanSettings& s = st.s;
    switch (id) {
    case OptionId::ZDA: s.mode.z_mode = 1; break;
    case OptionId::ZDB: s.mode.z_mode = 2; break;
    case OptionId::ZPA: s.mode.z_mode = 0; break;
    case OptionId::ZPB: s.mode.z_mode = 16; break;
    case OptionId::ZPC: s.mode.z_mode = 32; break;
    case OptionId::QH:
        s.mode.quality_code = QUALITY_HIGH;
        s.mode.loop_type = LOOP_HIGH;
        break;
    case OptionId::QV:
        s.mode.quality_code = QUALITY_FAST;
        s.mode.loop_type = LOOP_NORMAL;
        break;
    case OptionId::PSS_OFF:
    case OptionId::PS_OFF: s.preview_mode = PREVIEW_MODE_OFF; break;
    case OptionId::PSF_OFF: s.preview_fill = 1; break;
    case OptionId::PSF: s.preview_fill = 0; break;
    case OptionId::R:
        read_resolution(st, c, UNIT_DOTS_PER_CM);
        st.resolution_token = c.token;
        break;
    case OptionId::D:
        read_resolution(st, c, UNIT_TENTH_PPI);
        st.resolution_token = c.token;
        break;
    case OptionId::EM: s.mode.mode_flags |= MODE_MIRROR; break;
    case OptionId::L:
        read_int_field(c, s.mode.brightness, FieldMode::Last);
        st.brightness_token = c.token;
        break;
    case OptionId::SB: set_format(s, FORMAT_BMP, ".BMP"); break;
    case OptionId::SR: set_format(s, FORMAT_RAW, ".RGB"); break;
    case OptionId::SQ: set_format(s, FORMAT_RAW, ".Q0"); break;
    case OptionId::TP1:
    case OptionId::TP2:
    case OptionId::TP3:
        if (!set_temp_dir(st, c, static_cast<std::size_t>(id) - static_cast<std::size_t>(OptionId::TP1)))
            return -1;
        break;
    case OptionId::OC: set_image_type(s, TONE_COLOUR, 3, 3); break;
    case OptionId::OM3: set_image_type(s, TONE_GREY_THREE, 3, 1); break;
    case OptionId::OM: set_image_type(s, TONE_GREY, 1, 1); break;
    case OptionId::OFF: return return_carriage(s);
    case OptionId::VERSION:
        version_show();
        host::exit_program(254);
    case OptionId::IO: {
        uint16_t a = 0;
        read_hex_field(c, a, FieldMode::Last);
        st.address_token = c.token;
        s.ports.status_port = a;
        s.ports.data_port = static_cast<uint16_t>(a + 2);
        break;
    }
    case OptionId::HIO: return show_switches(c);
    case OptionId::H:
    case OptionId::QUESTION:
        disp_graphics_off();
        usage_show(0);
        return PARSE_DONE;
    case OptionId::ERR_OFF: check_values = 0; break;
    }
    return std::nullopt;
}

// One option token (its "-" already passed). 0 to go on, else the result.
int16_t parse_option(ParseState& st, OptionCursor& c)
{
    c.opt_flags = 0;
    for (const OptionEntry& e : option_table) {
        if (option_match(c, e.name) != 0)
            continue;
        if (e.reach == Reach::CommandLineOnly && st.mode != PARSE_COMMAND_LINE)
            continue;
        if (auto done = apply_option(st, c, e.id))
            return *done;
    }
    if (!(c.opt_flags & OPT_MATCHED)) {
        host::console_write("[Vantu]: " + host::user_text(c.token) + tx(" は無効なオプションです."));
        return -1;
    }
    if (c.opt_flags & OPT_BAD_NUMBER) {
        host::console_write("[Vantu]: " + host::user_text(c.token) + tx(" は数値が異常です."));
        return -1;
    }
    return 0;
}

// Refuses with the message, then the reason line "WHERE: WHY", and -1. WHERE
// is the token that set the value, or `otherwise` when no token of this line did.
int16_t refuse(std::string_view utf8_text, std::string_view token, std::string_view otherwise, const std::string& why)
{
    msg_print(tx(utf8_text));
    host::reason_line(std::string(token.empty() ? otherwise : token) + ": " + why);
    return -1;
}

constexpr uint32_t min_resolution = 254;   // dots per metre
constexpr uint32_t max_resolution = 64000; // dots per metre

// The resolution's reason: the value out of range and the range.
std::string resolution_reason(uint32_t value)
{
    return std::to_string(value) + " dots per metre, the range is " + std::to_string(min_resolution) + ".." +
           std::to_string(max_resolution);
}

// The checks of the values after the whole line (dots per metre).
int16_t check_settings(const ParseState& st)
{
    const ScanSettings& s = st.s;
    const uint32_t x = s.geometry.x_res;
    const uint32_t y = s.geometry.y_res;
    const std::string_view res = st.resolution_token;
    constexpr std::string_view saved_res = "the resolution";
    // A zero resolution is refused even with the checks off: nothing can be
    // scanned at it, and the ratio test would divide by it.
    if (x == 0 || y == 0)
        return refuse("解像度が設定範囲を超えています.", res, saved_res, resolution_reason(0));
    if (check_values == 0)
        return 0;
    if (x / y > 8 || y / x > 8)
        return refuse("アスペクト比が設定範囲を超えています.", res, saved_res,
                      std::to_string(x) + " x " + std::to_string(y) +
                          " dots per metre, neither may be 9 or more times the other");
    if (x < min_resolution || x > max_resolution || y < min_resolution || y > max_resolution) {
        const bool x_out = x < min_resolution || x > max_resolution;
        return refuse("解像度が設定範囲を超えています.", res, saved_res, resolution_reason(x_out ? x : y));
    }
    if (s.mode.brightness > 6)
        return refuse("明度の値が異常です.", st.brightness_token, "the brightness",
                      std::to_string(s.mode.brightness) + ", the range is 0..6");
    if (s.ports.status_port % 4 != 0)
        return refuse("設定できないＩ／Ｏアドレスを指定しました.", st.address_token, "the I/O address",
                      hex_address(s.ports.status_port) + ", the address is a multiple of 4 (D0H, D4H, ...)");
    return 0;
}

// Parses the tokens of one option line, in order.
int16_t parse_tokens(ScanSettings& s, uint16_t mode, const std::vector<std::string_view>& tokens)
{
    ParseState st{s, mode, {s.geometry.x_res_unit, s.geometry.x_res}, {s.geometry.y_res_unit, s.geometry.y_res}};

    for (std::string_view token : tokens) {
        OptionCursor c{token};
        // The "--" words are ours; no name of the table begins with "-".
        if (token.starts_with("--")) {
            if (int16_t r = parse_long_option(s, token); r != 0)
                return r;
            continue;
        }
        if (option_match(c, "-") == 0) {
            if (int16_t r = parse_option(st, c); r != 0)
                return r;
            continue;
        }
        std::optional<std::string> path = output_path(token);
        if (!path || path->size() > host::max_path_bytes) {
            say_too_long();
            return -1;
        }
        s.output.file_name = std::move(*path);
    }

    std::tie(s.geometry.x_res_unit, s.geometry.x_res) = unit_pack(st.x.unit, st.x.value, UNIT_DOTS_PER_METRE);
    std::tie(s.geometry.y_res_unit, s.geometry.y_res) = unit_pack(st.y.unit, st.y.value, UNIT_DOTS_PER_METRE);
    return check_settings(st);
}

} // namespace

int16_t parse_options(ScanSettings& s, uint16_t mode, std::string line)
{
    if (line.size() > MAX_OPTION_LINE) {
        say_too_long();
        return -1;
    }
    // Every blank ends a token; what follows the last blank is not looked at.
    std::vector<std::string_view> tokens;
    std::size_t start = 0;
    for (std::size_t blank = line.find(' '); blank != std::string::npos; blank = line.find(' ', start)) {
        std::string_view token(line.data() + start, blank - start);
        start = blank + 1;
        // A token ends at a NUL byte as a C string does.
        tokens.push_back(token.substr(0, token.find('\0')));
    }
    return parse_tokens(s, mode, tokens);
}

int16_t parse_option_words(ScanSettings& s, uint16_t mode, const std::vector<std::string>& words)
{
    std::size_t line_bytes = 0;
    for (const std::string& w : words)
        line_bytes += w.size() + 1;
    if (line_bytes > MAX_OPTION_LINE) {
        say_too_long();
        return -1;
    }
    std::vector<std::string_view> tokens;
    for (const std::string& w : words)
        tokens.push_back(std::string_view(w).substr(0, w.find('\0')));
    return parse_tokens(s, mode, tokens);
}

void reset_option_parser() { check_values = 1; }

} // namespace vantu
