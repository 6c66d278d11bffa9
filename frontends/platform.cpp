// Wiring of one run.
//
// Before the driver starts: signal handlers, the console charset and the
// standard-error copy of the console stream. Right after the driver's
// no-arguments case (start_platform): the host settings are checked, the
// virtual PC-98 is built and installed as the machine seam, the scanner is put
// on its bus, the screenshot is arranged for the way out, and the front end of
// the display mode waits for the graphics to be switched on.
#include "frontends/platform.h"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "frontends/front_end.h"
#include "frontends/readable_text.h"
#include "host/charset.h"
#include "host/console.h"
#include "host/env.h"
#include "host/exit.h"
#include "host/files.h"
#include "host/host_settings.h"
#include "jx100/scanner_model.h"
#include "machine/key_script.h"
#include "machine/pc98_machine.h"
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

// The standard-error copy of the console stream: unchanged headless, readable
// text otherwise (and none while the terminal front end holds the terminal).
void add_stderr_sink(host::DisplayMode mode)
{
    if (g_stderr_sink != 0)
        host::remove_console_sink(g_stderr_sink);
    if (mode == host::DisplayMode::None) {
        g_stderr_sink = host::add_console_sink(write_stderr);
        return;
    }
    g_stderr_sink = host::add_console_sink([mode](std::string_view bytes) {
        if (mode == host::DisplayMode::Terminal && g_front_end_open)
            return;
        std::string text = readable_console_text(bytes, host::console_charset());
        if (!text.empty())
            write_stderr(text);
    });
}

// The display mode the settings will most likely give, for the messages that
// come before the settings are checked.
host::DisplayMode provisional_display_mode()
{
    if (auto v = host::env("VANTU_DISPLAY"))
        if (auto d = host::parse_display_setting(*v))
            return *d;
    return host::default_display_mode();
}

[[noreturn]] void fail(const std::string& text)
{
    host::console_write("[Vantu]: " + text + "\r\n");
    host::exit_program(255);
}

[[noreturn]] void refuse_setting(const char* variable)
{
    fail(host::tx("環境変数 ") + variable + host::tx(" の値が無効です."));
}

void open_front_end()
{
    if (g_front_end_tried || !g_front_end)
        return;
    g_front_end_tried = true;
    if (!g_front_end->open())
        fail(host::tx("画面を開けません."));
    g_front_end_open = true;
}

void start_platform()
{
    std::string bad_variable;
    auto settings = host::read_host_settings(bad_variable);
    if (!settings)
        refuse_setting(bad_variable.c_str());
    std::string bad_word;
    if (!machine::parse_key_script(settings->keys, &bad_word))
        refuse_setting("VANTU_KEYS");
    host::set_host_settings(*settings);
    host::set_console_charset(settings->charset);
    add_stderr_sink(settings->display);

    bool headless = settings->display == host::DisplayMode::None;
    machine::MachineOptions options;
    options.time = headless ? machine::RetraceClock::Mode::Simulated : machine::RetraceClock::Mode::RealTime;
    options.key_script = settings->keys;
    options.end_when_script_done = headless;
    g_machine = std::make_unique<machine::Pc98Machine>(options);
    machine::install_seam(g_machine.get());
    host::add_console_sink([](std::string_view bytes) { g_machine->console_input(bytes); });

    if (settings->screenshot) {
        std::string path = *settings->screenshot;
        host::add_cleanup(host::CleanupStage::Screenshot, [path] {
            if (g_machine)
                machine::write_screenshot(*g_machine, path);
        });
    }

    std::string error;
    jx100::AttachError kind = jx100::AttachError::None;
    g_scanner = jx100::attach_scanner(settings->scanner, g_machine->bus(), g_machine->clock(), error, kind);
    if (!g_scanner) {
        if (kind == jx100::AttachError::PortPermission)
            fail(host::tx("I/Oポートを使用する権限がありません."));
        fail(host::tx("原稿画像 ") + error + host::tx(" が読めません."));
    }
    // The simulated scanner tells on the way out when it was left attached
    // (unless its stall fault made it deaf): the program missed a release.
    // Registered before the front end's, so it runs after the terminal is back.
    if (g_scanner->model() != nullptr) {
        host::add_cleanup(host::CleanupStage::Display, [] {
            const jx100::ScannerModel* model = g_scanner ? g_scanner->model() : nullptr;
            if (model && model->state() != jx100::ScannerModel::State::Idle && !model->stalled())
                write_stderr("vantu: the scanner was left attached\n");
        });
    }

    if (!headless) {
        if (settings->display == host::DisplayMode::Terminal && !(isatty(STDIN_FILENO) && isatty(STDERR_FILENO)))
            fail(host::tx("画面を開けません."));
        g_front_end = settings->display == host::DisplayMode::Window ? make_window_front_end(*g_machine)
                                                                      : make_terminal_front_end(*g_machine);
        if (!g_front_end)
            fail(host::tx("画面を開けません."));
        host::add_cleanup(host::CleanupStage::Display, [] {
            if (g_front_end)
                g_front_end->close();
            g_front_end_open = false;
        });
        g_machine->set_display_listener([] {
            if (g_machine->graphics_shown())
                open_front_end();
            if (g_front_end_open)
                g_front_end->display_changed();
        });
    }
}

} // namespace

void run_program(int argc, char** argv)
{
    host::install_signal_handlers();
    host::read_file_fault_setting();
    host::Charset charset = host::charset_from_locale();
    if (auto v = host::env("VANTU_CHARSET"))
        if (auto c = host::parse_charset(*v))
            charset = *c;
    host::set_console_charset(charset);
    add_stderr_sink(provisional_display_mode());
    vantu_main(argc, argv, start_platform);
}

} // namespace vantu::frontends
