// Wiring of one run.
//
// Before the driver starts: signal handlers, the console charset and the
// standard-error log of the console stream. Right after the driver's
// no-arguments case (start_platform): the host settings are checked, the
// virtual PC-98 is built and installed as the machine seam, the scanner is put
// on its bus, the screenshot is arranged for the way out, and the front end of
// the display mode waits for the graphics to be switched on.
#include "frontends/platform.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "frontends/front_end.h"
#include "frontends/readable_text.h"
#include "frontends/terminal_abilities.h"
#include "host/charset.h"
#include "host/console.h"
#include "host/env.h"
#include "host/exit.h"
#include "host/files.h"
#include "host/host_settings.h"
#include "host/log_language.h"
#include "host/reason.h"
#include "jx100/sane_bed.h"
#include "jx100/scanner_model.h"
#include "machine/key_script.h"
#include "machine/pc98_machine.h"
#include "src/cmdline/long_options.h"
#include "src/driver/main_flow.h"

namespace vantu::frontends {

namespace {

std::unique_ptr<machine::Pc98Machine> g_machine;         // the virtual PC-98 of this run
std::unique_ptr<jx100::ScannerDevice> g_scanner;         // the scanner on its bus
std::unique_ptr<FrontEnd> g_front_end;                   // window or terminal; none headless
int g_stderr_sink = 0;                                   // handle of the standard-error sink
bool g_front_end_open = false;                           // open() has succeeded
bool g_front_end_tried = false;                          // open() has been called

void write_stderr(std::string_view bytes)
{
    std::fwrite(bytes.data(), 1, bytes.size(), stderr);
    std::fflush(stderr);
}

// How long the display server may take to answer before it counts as none.
constexpr auto display_probe_limit = std::chrono::milliseconds(1500);

// Lines of the log shown again when the terminal is given back, at most.
constexpr std::size_t last_lines_shown = 12;

std::unique_ptr<ReadableLog> g_log;     // the readable log of the console stream; none when raw
std::size_t g_lines_before_taken = 0;   // lines logged before the terminal front end took the terminal
bool g_raw_line_open = false;           // raw: the last byte on standard error was not a line end
host::DisplayMode g_sink_mode = host::DisplayMode::None; // the display mode of the standard-error sink
std::vector<std::string> g_held_lines;  // detail lines that came while the terminal was held

// True while the terminal front end holds the terminal: nothing else may
// write to it then.
bool terminal_held(host::DisplayMode mode) { return mode == host::DisplayMode::Terminal && g_front_end_open; }

// How the log is written on standard error: on a terminal the progress in
// place where its entry can erase to the end of a line, and the colours where
// it has colours, unless NO_COLOR asks for none.
LogForm log_form()
{
    LogForm form;
    if (isatty(STDERR_FILENO) == 0)
        return form;
    const TerminalAbilities& terminal = run_terminal_abilities();
    form.in_place = !terminal.erase_line.empty();
    form.erase_line = terminal.erase_line;
    const auto no_colour = host::env("NO_COLOR");
    form.colours = terminal.colours != ColourDepth::None && !(no_colour && !no_colour->empty());
    return form;
}

// The standard-error sink of the console stream: the readable log, or with
// VANTU_CONSOLE=raw the bytes unchanged; nothing reaches standard error while
// the terminal front end holds the terminal (the log still follows the stream).
void add_stderr_sink(host::DisplayMode mode, host::ConsoleForm form)
{
    if (g_stderr_sink != 0)
        host::remove_console_sink(g_stderr_sink);
    host::set_log_translated(form != host::ConsoleForm::Raw);
    g_sink_mode = mode;
    if (form == host::ConsoleForm::Raw) {
        g_log.reset();
        g_stderr_sink = host::add_console_sink([mode](std::string_view bytes) {
            if (!terminal_held(mode) && !bytes.empty()) {
                write_stderr(bytes);
                g_raw_line_open = bytes.back() != '\n';
            }
        });
        return;
    }
    if (!g_log)
        g_log = std::make_unique<ReadableLog>(log_form());
    g_stderr_sink = host::add_console_sink(
        [mode](std::string_view bytes) {
            std::string text = g_log->feed(bytes);
            if (!text.empty() && !terminal_held(mode))
                write_stderr(text);
        },
        host::SinkMarks::Kept);
}

// After the terminal is given back: the lines logged while it was held, so
// that the last messages stay visible.
void show_last_lines()
{
    if (!g_log)
        return;
    g_log->end_line(); // completes the last line; its bytes were for the held terminal
    const std::size_t held = g_log->lines_logged() - g_lines_before_taken;
    std::string text;
    for (const std::string& line : g_log->last_lines(std::min(held, last_lines_shown)))
        text += line + "\n";
    write_stderr(text);
}

// A detail line (a reason line among them) on a line of its own: after the
// log's open line is ended, or with the raw console bytes after a line end
// when the bytes left a line open. While the terminal front end holds the
// terminal the line is kept until the terminal is given back.
void write_detail(std::string_view line)
{
    if (terminal_held(g_sink_mode)) {
        g_held_lines.emplace_back(line);
        return;
    }
    if (g_log)
        write_stderr(g_log->end_line());
    else if (g_raw_line_open)
        write_stderr("\n");
    write_stderr(std::string(line) + "\n");
    g_raw_line_open = false;
}

// After the terminal is given back: the detail lines that came while it was held.
void show_held_lines()
{
    std::vector<std::string> lines;
    lines.swap(g_held_lines);
    for (const std::string& line : lines)
        write_detail(line);
}

// The display mode the settings will most likely give, for the messages that
// come before the settings are checked.
host::DisplayMode provisional_display_mode()
{
    if (auto v = host::env("VANTU_DISPLAY"))
        if (auto d = host::parse_display_setting(*v))
            return *d;
    return host::fallback_display_mode();
}

[[noreturn]] void fail(const std::string& text)
{
    host::console_write("[Vantu]: " + text + "\r\n");
    host::exit_program(255);
}

// The program message, then `detail` (what stood in the way, in the words of
// the library that said it) on a line of its own.
[[noreturn]] void fail(const std::string& text, const std::string& detail)
{
    host::console_write("[Vantu]: " + text + "\r\n");
    host::detail_line("%s", detail.c_str());
    host::exit_program(255);
}

// The program message, then a reason line of ours: what would mend it.
[[noreturn]] void fail_with_reason(const std::string& text, const std::string& reason)
{
    host::console_write("[Vantu]: " + text + "\r\n");
    host::reason_line(reason);
    host::exit_program(255);
}

std::string setting_refusal(const char* variable) { return host::tx("環境変数 ") + variable + host::tx(" の値が無効です."); }

// A host setting refused, then the reason line: what the variable takes.
[[noreturn]] void refuse_setting(const char* variable)
{
    fail_with_reason(setting_refusal(variable), host::setting_reason(variable));
}


void open_front_end()
{
    if (g_front_end_tried || !g_front_end)
        return;
    g_front_end_tried = true;
    if (g_log) {
        write_stderr(g_log->end_line());
        g_lines_before_taken = g_log->lines_logged();
    }
    if (!g_front_end->open())
        fail(host::tx("画面を開けません."));
    g_front_end_open = true;
}

// The host settings checked and put in force, with the display mode settled:
// a window only where a display server answers through a driver that shows
// one; asked for and not to be had, the run ends at once.
host::HostSettings settle_settings()
{
    std::string bad_variable;
    auto settings = host::read_host_settings(bad_variable);
    if (!settings)
        refuse_setting(bad_variable.c_str());
    std::string bad_word;
    if (!machine::parse_key_script(settings->keys, &bad_word))
        fail_with_reason(setting_refusal("VANTU_KEYS"),
                         "VANTU_KEYS: " + bad_word +
                             " is no key (key names, one character, SHIFT+ CTRL+ GRPH+, WAIT:N, UNTIL:TEXT, SHOT:PATH)");
    if (settings->display == host::DisplayMode::Window || !settings->display_given) {
        std::string why = no_display_server_named;
        const bool window = host::display_server_named() || host::env("SDL_VIDEODRIVER")
                                ? window_display_connects(display_probe_limit, why)
                                : false;
        if (window) {
            settings->display = host::DisplayMode::Window;
        } else if (settings->display_given) {
            fail(host::tx("画面を開けません."), "vantu: window: " + why);
        }
    }
    // A terminal only where its entry can address the cursor: else the
    // automatic choice is headless, and one asked for cannot be had.
    if (settings->display == host::DisplayMode::Terminal) {
        std::string why;
        if (!run_terminal_abilities(&why).can_draw()) {
            if (settings->display_given)
                fail(host::tx("画面を開けません."), "vantu: terminal: " + why);
            settings->display = host::DisplayMode::None;
        }
    }
    host::set_host_settings(*settings);
    host::set_console_charset(settings->charset);
    add_stderr_sink(settings->display, settings->console);
    if (g_log)
        g_log->set_quiet(run_long_options().quiet);
    return *settings;
}

// The virtual PC-98, installed as the machine seam, with the console's input
// and the screenshot of the way out.
void build_machine(const host::HostSettings& settings)
{
    const bool headless = settings.display == host::DisplayMode::None;
    machine::MachineOptions options;
    // A real scanner works in real time, so the link's waits do too, headless
    // included; there, with no one to see the frames, the display's waits are skipped.
    const bool real_scanner = settings.scanner.kind == host::ScannerKind::Sane;
    options.time = !headless      ? machine::RetraceClock::Mode::RealTime
                   : real_scanner ? machine::RetraceClock::Mode::Unseen
                                  : machine::RetraceClock::Mode::Simulated;
    options.key_script = settings.keys;
    options.end_when_script_done = headless;
    g_machine = std::make_unique<machine::Pc98Machine>(options);
    machine::install_seam(g_machine.get());
    host::add_console_sink([](std::string_view bytes) { g_machine->console_input(bytes); });

    if (settings.screenshot) {
        std::string path = *settings.screenshot;
        host::add_cleanup(host::CleanupStage::Screenshot, [path] {
            std::string why;
            if (g_machine && !machine::write_screenshot(*g_machine, path, &why))
                host::detail_line("vantu: the screenshot %s could not be written: %s", path.c_str(), why.c_str());
        });
    }
}

// The scanner the settings choose, on the machine's bus; the run ends when it
// cannot be had.
void attach_chosen_scanner(const host::HostSettings& settings)
{
    std::string error;
    std::string status;
    jx100::AttachError kind = jx100::AttachError::None;
    g_scanner = jx100::attach_scanner(settings.scanner, g_machine->bus(), g_machine->clock(), error, kind, &status);
    if (!g_scanner) {
        if (kind == jx100::AttachError::PortPermission)
            fail(host::tx("I/Oポートを使用する権限がありません."));
        if (kind == jx100::AttachError::PortsClaimed) {
            host::console_write("[Vantu]: " + host::tx("I/Oポート ") + error + host::tx(" は他の装置が使用しています.") + "\r\n");
            host::detail_line("vantu: ports %s (/proc/ioports)", status.c_str());
            host::exit_program(255);
        }
        // Our message, then SANE's own words on a line of their own.
        if (kind == jx100::AttachError::SaneOpen) {
            host::console_write("[Vantu]: " + host::tx("スキャナ ") + host::user_text(error) + host::tx(" を開けません.") +
                                "\r\n");
            host::detail_line("vantu: SANE: %s", status.c_str());
            host::reason_line("the devices SANE finds: scanimage -L or vantu --list-devices");
            host::exit_program(255);
        }
        if (kind == jx100::AttachError::SaneOptions)
            fail(setting_refusal("VANTU_SANE_OPTIONS"), "vantu: SANE: " + status);
        fail(host::tx("原稿画像 ") + host::user_text(error) + host::tx(" が読めません."));
    }
    // The simulated scanner tells on the way out when it was left attached
    // (unless its stall fault made it deaf): the program missed a release.
    // Registered before the front end's, so it runs after the terminal is back.
    if (g_scanner->model() != nullptr) {
        host::add_cleanup(host::CleanupStage::Display, [] {
            const jx100::ScannerModel* model = g_scanner ? g_scanner->model() : nullptr;
            if (model && model->state() != jx100::ScannerModel::State::Idle && !model->stalled())
                host::detail_line("vantu: the scanner was left attached");
        });
    }
}

// The window or terminal front end, opened once the graphics are shown.
void prepare_front_end(host::DisplayMode mode)
{
    if (mode == host::DisplayMode::Terminal && !(isatty(STDIN_FILENO) && isatty(STDERR_FILENO)))
        fail(host::tx("画面を開けません."), "vantu: terminal: standard input and standard error are not both terminals");
    g_front_end = mode == host::DisplayMode::Window ? make_window_front_end(*g_machine)
                                                    : make_terminal_front_end(*g_machine);
    if (!g_front_end)
        fail(host::tx("画面を開けません."));
    host::add_cleanup(host::CleanupStage::Display, [mode] {
        const bool held = terminal_held(mode);
        if (g_front_end)
            g_front_end->close();
        g_front_end_open = false;
        if (held) {
            show_last_lines();
            show_held_lines();
        }
    });
    g_machine->set_display_listener([] {
        if (g_machine->graphics_shown())
            open_front_end();
        if (g_front_end_open)
            g_front_end->display_changed();
    });
}

void start_platform()
{
    const host::HostSettings settings = settle_settings();
    build_machine(settings);
    attach_chosen_scanner(settings);
    if (settings.display != host::DisplayMode::None)
        prepare_front_end(settings.display);
}

// "--list-devices" alone on the command line: the SANE devices, one a line
// as VANTU_SCANNER takes them, asked of the SANE helper; with none, the
// reason on standard error and status 255.
[[noreturn]] void list_devices()
{
    std::vector<std::string> lines;
    std::string status;
    if (!jx100::list_sane_devices(lines, status)) {
        host::detail_line("vantu: SANE: %s", status.c_str());
        host::exit_program(255);
    }
    for (const std::string& line : lines)
        std::printf("%s\n", line.c_str());
    host::exit_program(0);
}

} // namespace

namespace {

// Memory that runs out where nothing catches it ends the run as any fault
// does, with its cleanups, a reason line and status 255, instead of an abort.
// Any other exception nobody catches still aborts.
[[noreturn]] void end_on_uncaught_exception()
{
    try {
        if (std::exception_ptr e = std::current_exception())
            std::rethrow_exception(e);
    } catch (const std::bad_alloc&) {
        host::reason_line("out of memory");
        host::exit_program(255);
    } catch (...) {
    }
    std::abort();
}

} // namespace

void run_program(int argc, char** argv)
{
    std::set_terminate(end_on_uncaught_exception);
    host::install_signal_handlers();
    host::set_up_log_language();
    host::set_detail_writer(write_detail);
    host::read_file_fault_setting();
    host::Charset charset = host::charset_from_locale();
    if (auto v = host::env("VANTU_CHARSET"))
        if (auto c = host::parse_charset(*v))
            charset = *c;
    host::set_console_charset(charset);
    add_stderr_sink(provisional_display_mode(), host::provisional_console_form());
    // The log's last line is ended after everything else (the oldest cleanup
    // of the last stage runs last).
    host::add_cleanup(host::CleanupStage::Display, [] {
        if (g_log)
            write_stderr(g_log->end_line());
    });
    if (argc == 2 && std::string_view(argv[1]) == "--list-devices")
        list_devices();
    vantu_main(argc, argv, start_platform);
}

} // namespace vantu::frontends
