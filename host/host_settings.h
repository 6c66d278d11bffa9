// The host side's settings, from the environment (VANTU_SCANNER,
// VANTU_SANE_OPTIONS, VANTU_DISPLAY, VANTU_CONSOLE, VANTU_KEYS, VANTU_CHARSET,
// VANTU_SCREENSHOT). They are read and checked once,
// right after the no-arguments case of the driver; a value that is not understood
// is refused with "環境変数 %s の値が無効です." and exit status 255.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/charset.h"

namespace vantu::host {

enum class ScannerKind { Sim, None, Port, Sane };
enum class DisplayMode { Window, Terminal, None };
// What standard error carries: a readable log of the console stream, or the
// console bytes unchanged (VANTU_CONSOLE=raw, for tests of the exact bytes).
enum class ConsoleForm { Log, Raw };

// One of the SANE device's own options (VANTU_SANE_OPTIONS), as written.
struct SaneOption {
    std::string name;  // SANE's option name, without dashes
    std::string value; // the value as SANE takes it
};

struct ScannerOptions {
    ScannerKind kind = ScannerKind::Sim;
    std::string picture;          // sim:PATH; empty for the built-in chart
    uint16_t io = 0x00D0;         // card address (io=)
    uint32_t answer = 1;          // retraces until the attach is answered (answer=)
    bool unplugged = false;       // the card answers, the scanner never does
    std::optional<uint64_t> stall; // stop answering after this many data words (stall=)
    std::optional<uint32_t> length; // every block announces this length (length=)
    std::string device;           // sane:DEVICE, the SANE device's name; empty for the first SANE lists
    uint32_t timeout = 60;        // seconds a SANE device may go without data (timeout=)
    std::vector<SaneOption> sane_options; // VANTU_SANE_OPTIONS, set on a SANE device before every scan
};


struct HostSettings {
    ScannerOptions scanner;
    DisplayMode display = DisplayMode::None;
    bool display_given = false;   // VANTU_DISPLAY was set (else `display` is the fallback)
    ConsoleForm console = ConsoleForm::Log;
    std::string keys;             // the key script, words as given
    Charset charset = Charset::Utf8;
    std::optional<std::string> screenshot; // PNG written when the program ends
};

// Parses VANTU_SCANNER; nullopt when it is not understood.
std::optional<ScannerOptions> parse_scanner_setting(const std::string& value);
// Parses VANTU_SANE_OPTIONS: "name=value" pairs separated by ";" (empty pieces
// are skipped). nullopt when a piece has no "=" or no name, or names one of the
// options Vantu sets itself (mode, resolution, x-resolution, y-resolution,
// tl-x, tl-y, br-x, br-y). Whether the device knows the names is checked when
// it is opened.
std::optional<std::vector<SaneOption>> parse_sane_options(const std::string& value);
// Parses VANTU_DISPLAY; nullopt when it is not understood.
std::optional<DisplayMode> parse_display_setting(const std::string& value);
// Parses VANTU_CONSOLE ("log", "raw"); nullopt when it is not understood.
std::optional<ConsoleForm> parse_console_setting(const std::string& value);
// VANTU_CONSOLE as it stands, before the settings are checked: a value that is
// not understood counts as the log here (the check refuses it later).
ConsoleForm provisional_console_form();
// The display mode taken without VANTU_DISPLAY when no window can be opened:
// terminal when standard input and standard error are terminals, else none.
// (Whether a window can be opened is for the front ends to find out.)
DisplayMode fallback_display_mode();
// True when DISPLAY or WAYLAND_DISPLAY names a display server to try.
bool display_server_named();

// The reason line for a refused host setting (the text after "vantu: "): what
// the variable takes, or for VANTU_SANE_OPTIONS which piece is refused and why.
std::string setting_reason(const std::string& variable);

// Reads every host setting from the environment. On a value that is not
// understood, `bad_variable` receives the variable's name and the result is nullopt.
// Key-script words are checked by the keyboard (machine/key_script.h), not here.
std::optional<HostSettings> read_host_settings(std::string& bad_variable);

// The settings of this run, once read.
const HostSettings& host_settings();
void set_host_settings(const HostSettings& s);

} // namespace vantu::host
