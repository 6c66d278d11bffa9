/*
 * Turns environment variables into one checked HostSettings value. Small parsers each take one
 * variable's text and give nullopt for anything they do not recognise; read_host_settings calls
 * them in turn, stops at the first refusal and names that variable, which setting_reason then
 * turns into a line for the user. Reading does not store the result: set_host_settings has to be
 * called before host_settings returns anything but the defaults.
 */
#include "host/host_settings.h"

#include <unistd.h>

#include <cstdlib>

#include "host/env.h"

namespace vantu::host {

namespace {

// Holds the defaults of HostSettings until set_host_settings assigns to it. host_settings hands
// out a reference to this object, so a reference taken earlier sees the values of a later
// assignment.
HostSettings g_settings;

// A whole decimal number within max; nullopt for anything else.
std::optional<uint64_t> decimal(const std::string& s, uint64_t max)
{
    // Nineteen digits at most keep the sum below 2^64 (9999999999999999999 still fits), so v
    // cannot wrap before it is compared with max. Leading zeros count towards the nineteen.
    if (s.empty() || s.size() > 19)
        return std::nullopt;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    if (v > max)
        return std::nullopt;
    return v;
}

// A card address written as for the option "io": hex digits closed by "H" or "h",
// a multiple of 4 below 0x10000.
std::optional<uint16_t> card_address(const std::string& s)
{
    // One to five digits plus the closing letter. The fifth digit leaves room for a leading zero,
    // as in "0D0H" or "0FFFCH"; five digits cannot overflow 32 bits, and the range check below
    // refuses what exceeds 0xFFFF.
    if (s.size() < 2 || s.size() > 6 || (s.back() != 'H' && s.back() != 'h'))
        return std::nullopt;
    uint32_t v = 0;
    // Stops before the last character, which is the "H" already checked.
    for (std::size_t i = 0; i + 1 < s.size(); ++i) {
        char c = s[i];
        // 99 stands for "not a hex digit": any value above 15 would do, as the test below refuses
        // it.
        uint32_t d = c >= '0' && c <= '9'   ? static_cast<uint32_t>(c - '0')
                     : c >= 'a' && c <= 'f' ? static_cast<uint32_t>(c - 'a' + 10)
                     : c >= 'A' && c <= 'F' ? static_cast<uint32_t>(c - 'A' + 10)
                                            : 99;
        if (d > 15)
            return std::nullopt;
        v = v * 16 + d;
    }
    if (v > 0xFFFF || (v & 3) != 0)
        return std::nullopt;
    return static_cast<uint16_t>(v);
}

} // namespace

// The text up to the first comma chooses the kind, and each comma after it starts one option. A
// picture path or device name therefore cannot contain a comma. When an option is repeated, the
// last one wins.
std::optional<ScannerOptions> parse_scanner_setting(const std::string& value)
{
    ScannerOptions o;
    std::size_t comma = value.find(',');
    std::string kind = value.substr(0, comma);
    if (kind == "sim") {
        o.kind = ScannerKind::Sim;
    } else if (kind.rfind("sim:", 0) == 0 && kind.size() > 4) {
        o.kind = ScannerKind::Sim;
        o.picture = kind.substr(4);
    } else if (kind == "none") {
        o.kind = ScannerKind::None;
    } else if (kind == "port") {
        o.kind = ScannerKind::Port;
    } else if (kind == "sane") {
        o.kind = ScannerKind::Sane;
    } else if (kind.rfind("sane:", 0) == 0 && kind.size() > 5) {
        o.kind = ScannerKind::Sane;
        o.device = kind.substr(5);
    } else {
        return std::nullopt;
    }
    while (comma != std::string::npos) {
        std::size_t next = value.find(',', comma + 1);
        // In "sim,io=0D0H,unplugged" the first comma is at 3 and the next at 11, so the word is
        // the 7 characters from 4, "io=0D0H". A trailing comma yields an empty word, which matches
        // no option and is refused.
        std::string word = value.substr(comma + 1, next == std::string::npos ? std::string::npos : next - comma - 1);
        comma = next;
        std::size_t eq = word.find('=');
        std::string key = word.substr(0, eq);
        std::string arg = eq == std::string::npos ? std::string() : word.substr(eq + 1);
        // Tells "unplugged" from "unplugged=": both leave arg empty, but only the first is
        // accepted.
        bool has_arg = eq != std::string::npos;
        // A SANE device takes the card address and the time-out only.
        const bool model_option = key != "io" && key != "timeout";
        if (o.kind == ScannerKind::Sane && model_option)
            return std::nullopt;
        if (key == "timeout" && has_arg) {
            // One second to one day; zero is refused separately because decimal sets only an upper
            // limit.
            auto n = decimal(arg, 86400);
            if (!n || *n == 0)
                return std::nullopt;
            o.timeout = static_cast<uint32_t>(*n);
        } else if (key == "unplugged" && !has_arg) {
            o.unplugged = true;
        } else if (key == "io" && has_arg) {
            auto a = card_address(arg);
            if (!a)
                return std::nullopt;
            o.io = *a;
        } else if (key == "answer" && has_arg) {
            auto n = decimal(arg, 1000000);
            if (!n)
                return std::nullopt;
            o.answer = static_cast<uint32_t>(*n);
        } else if (key == "stall" && has_arg) {
            auto n = decimal(arg, 1ull << 40);
            if (!n)
                return std::nullopt;
            // Zero is accepted and differs from leaving the option out, which keeps the optional
            // empty; the same holds for length.
            o.stall = *n;
        } else if (key == "length" && has_arg) {
            auto n = decimal(arg, 0xFFFF);
            if (!n)
                return std::nullopt;
            o.length = static_cast<uint32_t>(*n);
        } else {
            return std::nullopt;
        }
    }
    return o;
}

namespace {

// The SANE options Vantu sets itself. The sample depth is the user's to
// choose: the program takes 8 bits where offered, and the user's options are
// set after its own.
constexpr const char* own_sane_options[] = {"mode", "resolution", "x-resolution", "y-resolution",
                                            "tl-x", "tl-y", "br-x", "br-y"};

// The pieces of VANTU_SANE_OPTIONS between its ";", empty ones left out.
std::vector<std::string> sane_option_pieces(const std::string& value)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // With "a=1;;b=2" the empty middle piece is skipped. The last piece sets end to the size, so
    // start goes one past it and the loop ends; an empty value gives no pieces.
    while (start <= value.size()) {
        std::size_t end = value.find(';', start);
        if (end == std::string::npos)
            end = value.size();
        if (end > start)
            pieces.push_back(value.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

// Why a piece is refused, for the reason line; empty when it is taken.
std::string sane_piece_fault(const std::string& piece)
{
    const std::size_t eq = piece.find('=');
    if (eq == std::string::npos || eq == 0)
        return piece + " is not name=value";
    const std::string name = piece.substr(0, eq);
    std::string own_list;
    bool own = false;
    // Runs through the whole table even after a match, so that the message can list every reserved
    // name. The comparison is exact, including case.
    for (const char* o : own_sane_options) {
        own = own || name == o;
        own_list += (own_list.empty() ? "" : ", ") + std::string(o);
    }
    return own ? "Vantu sets " + name + " itself (" + own_list + ")" : "";
}

} // namespace

std::optional<std::vector<SaneOption>> parse_sane_options(const std::string& value)
{
    std::vector<SaneOption> options;
    for (const std::string& piece : sane_option_pieces(value)) {
        if (!sane_piece_fault(piece).empty())
            return std::nullopt;
        // The check above guarantees an "=" with a name before it. Splitting at the first one lets
        // the value contain further "=" or be empty; order and repeated names are kept.
        const std::size_t eq = piece.find('=');
        options.push_back(SaneOption{piece.substr(0, eq), piece.substr(eq + 1)});
    }
    return options;
}

std::optional<DisplayMode> parse_display_setting(const std::string& value)
{
    if (value == "window")
        return DisplayMode::Window;
    if (value == "terminal")
        return DisplayMode::Terminal;
    if (value == "none")
        return DisplayMode::None;
    return std::nullopt;
}

std::optional<ConsoleForm> parse_console_setting(const std::string& value)
{
    if (value == "log")
        return ConsoleForm::Log;
    if (value == "raw")
        return ConsoleForm::Raw;
    return std::nullopt;
}

ConsoleForm provisional_console_form()
{
    if (auto v = env("VANTU_CONSOLE"))
        if (auto c = parse_console_setting(*v))
            return *c;
    return ConsoleForm::Log;
}

bool display_server_named()
{
    auto x = env("DISPLAY");
    auto w = env("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as naming no server.
    return (x && !x->empty()) || (w && !w->empty());
}

DisplayMode fallback_display_mode()
{
    // Both are required: one redirected stream is enough to give None.
    if (isatty(STDIN_FILENO) && isatty(STDERR_FILENO))
        return DisplayMode::Terminal;
    return DisplayMode::None;
}

std::optional<HostSettings> read_host_settings(std::string& bad_variable)
{
    HostSettings s;
    if (auto v = env("VANTU_SCANNER")) {
        auto o = parse_scanner_setting(*v);
        if (!o) {
            bad_variable = "VANTU_SCANNER";
            return std::nullopt;
        }
        // Replaces the whole ScannerOptions, including sane_options, so this must come before
        // VANTU_SANE_OPTIONS is stored or those options would be lost.
        s.scanner = *o;
    }
    if (auto v = env("VANTU_SANE_OPTIONS")) {
        auto o = parse_sane_options(*v);
        if (!o) {
            bad_variable = "VANTU_SANE_OPTIONS";
            return std::nullopt;
        }
        // Stored whichever scanner kind was chosen; the kind is not consulted here.
        s.scanner.sane_options = std::move(*o);
    }
    if (auto v = env("VANTU_DISPLAY")) {
        auto d = parse_display_setting(*v);
        if (!d) {
            bad_variable = "VANTU_DISPLAY";
            return std::nullopt;
        }
        s.display = *d;
        s.display_given = true;
    } else {
        // display_given stays false here, which lets a caller tell this fallback from a mode the
        // user asked for.
        s.display = fallback_display_mode();
    }
    if (auto v = env("VANTU_CONSOLE")) {
        auto c = parse_console_setting(*v);
        if (!c) {
            bad_variable = "VANTU_CONSOLE";
            return std::nullopt;
        }
        s.console = *c;
    }
    if (auto v = env("VANTU_CHARSET")) {
        auto c = parse_charset(*v);
        if (!c) {
            bad_variable = "VANTU_CHARSET";
            return std::nullopt;
        }
        s.charset = *c;
    } else {
        s.charset = charset_from_locale();
    }
    if (auto v = env("VANTU_KEYS"))
        s.keys = *v;
    if (auto v = env("VANTU_SCREENSHOT")) {
        if (v->empty()) {
            bad_variable = "VANTU_SCREENSHOT";
            return std::nullopt;
        }
        s.screenshot = *v;
    }
    return s;
}

std::string setting_reason(const std::string& variable)
{
    if (variable == "VANTU_SANE_OPTIONS") {
        // Reads the variable again and applies the same splitting and check as parse_sane_options,
        // so the piece reported is the first one that made the parse fail.
        for (const std::string& piece : sane_option_pieces(env(variable.c_str()).value_or(""))) {
            if (std::string fault = sane_piece_fault(piece); !fault.empty())
                return "VANTU_SANE_OPTIONS: " + fault;
        }
        return "VANTU_SANE_OPTIONS: name=value;name=value, as scanimage --help -d DEVICE lists the options";
    }
    static const std::pair<const char*, const char*> forms[] = {
        {"VANTU_SCANNER", "sim, sim:PATH, sane or sane:DEVICE, each with ,option=value after it; none; port"},
        {"VANTU_DISPLAY", "window, terminal or none"},
        {"VANTU_CONSOLE", "log or raw"},
        {"VANTU_CHARSET", "utf8 or sjis"},
        {"VANTU_SCREENSHOT", "the path of a PNG file"},
    };
    // VANTU_KEYS has no entry because read_host_settings takes it unchecked; a name outside the
    // table gets the general sentence below.
    for (const auto& [name, text] : forms) {
        if (variable == name)
            return variable + " takes " + text;
    }
    return variable + " is not understood";
}

const HostSettings& host_settings() { return g_settings; }
void set_host_settings(const HostSettings& s) { g_settings = s; }

} // namespace vantu::host
