// The virtual PC-98: the devices tied together behind the machine seam.
#include "machine/pc98_machine.h"

#include "host/charset.h"
#include "host/console.h"
#include "host/exit.h"
#include "machine/console_driver.h"
#include "machine/gdc.h"
#include "machine/int18.h"
#include "machine/key_script.h"
#include "machine/keyboard.h"
#include "machine/mode_port.h"
#include "machine/palette.h"
#include "machine/planes.h"
#include "machine/screen_composer.h"
#include "machine/text_screen.h"
#include "machine/wait_port.h"

namespace vantu::machine {

namespace {

// The ports of the display hardware; touching any other port means the
// program is doing more than waiting for the user.
bool display_port(uint16_t port)
{
    return port == Gdc::status_port || port == Gdc::command_port || port == WaitPort::port ||
           port == ModePort::port || (port >= Palette::index_port && port <= Palette::blue_port);
}

// Writes that can change what the screen shows.
bool shows_change(uint16_t port)
{
    return port == Gdc::command_port || port == ModePort::port ||
           (port > Palette::index_port && port <= Palette::blue_port);
}

std::vector<ScriptWord> script_of(const std::string& words)
{
    std::optional<std::vector<ScriptWord>> script = parse_key_script(words, nullptr);
    return script ? std::move(*script) : std::vector<ScriptWord>{};
}

constexpr std::size_t BIOS_AREA_BYTES = 0x600; // 0000:0000..05FF

} // namespace

struct Pc98Machine::Impl {
    explicit Impl(const MachineOptions& o)
        : clock(o.time),
          gdc(planes, clock),
          console(text),
          keyboard(script_of(o.key_script), o.end_when_script_done ? ScriptEnd::EndsRun : ScriptEnd::PersonFollows,
                   clock)
    {
    }

    RetraceClock clock;               // frame timing
    PortBus bus;                      // I/O ports
    Planes planes;                    // graphics memory
    Gdc gdc;                          // graphics display controller
    Palette palette;                  // analog palette
    ModePort mode_port;               // port 0x6A
    WaitPort wait_port;               // port 0x5F
    TextScreen text;                  // text memory and cursor
    ConsoleDriver console;            // console stream interpreter
    Keyboard keyboard;                // keyboard BIOS and key script
    CrtState crt;                     // display switches of the CRT BIOS
    std::array<uint8_t, BIOS_AREA_BYTES> bios_area{}; // BIOS work area; 0000:054D is 0
    std::mutex lock;                  // guards the display state against front ends
    std::function<void()> listener;   // told of display changes
    bool status_streak = false;       // the last access was a read of the GDC status
    uint8_t last_status = 0;          // what that read gave

    void changed()
    {
        if (listener)
            listener();
    }

    // True when the text (in the console charset) stands within one line of
    // the text screen, whether the text layer is shown or not.
    bool text_stands_on_screen(const std::string& wanted)
    {
        const std::string utf8 =
            host::console_charset() == host::Charset::Sjis ? host::sjis_to_utf8(wanted) : wanted;
        std::lock_guard<std::mutex> guard(lock);
        for (int row = 0; row < text_rows; ++row)
            if (text.row_text(row).find(utf8) != std::string::npos)
                return true;
        return false;
    }
};

Pc98Machine::Pc98Machine(const MachineOptions& options) : m(std::make_unique<Impl>(options))
{
    m->gdc.attach(m->bus);
    m->palette.attach(m->bus);
    m->mode_port.attach(m->bus);
    m->wait_port.attach(m->bus);
    m->keyboard.set_screenshot_writer([this](const std::string& path) { return write_screenshot(*this, path); });
    m->keyboard.set_text_finder([this](const std::string& text) { return m->text_stands_on_screen(text); });
    host::set_key_reader([this] {
        BiosRegs regs;
        regs.ax = 0x0000;
        int18(regs);
        return static_cast<int>(regs.ax & 0xFF);
    });
}

Pc98Machine::~Pc98Machine() { host::set_key_reader(nullptr); }

uint8_t Pc98Machine::in8(uint16_t port)
{
    host::check_interrupt();
    m->clock.tick();
    if (!display_port(port)) {
        m->status_streak = false;
        m->keyboard.note_activity();
        return m->bus.in8(port);
    }
    uint8_t value;
    uint64_t drawing_ends;
    {
        std::lock_guard<std::mutex> guard(m->lock);
        value = m->bus.in8(port);
        drawing_ends = m->gdc.drawing_ends_us();
    }
    if (port != Gdc::status_port) {
        m->status_streak = false;
        return value;
    }
    if (m->clock.mode() != RetraceClock::Mode::Simulated && m->status_streak && value == m->last_status) {
        // A wait on the status: sleep (or, unseen, skip) until it can change.
        m->clock.pass_to_display_edge(value & Gdc::status_drawing ? drawing_ends : UINT64_MAX);
    }
    m->status_streak = true;
    m->last_status = value;
    return value;
}

uint16_t Pc98Machine::in16(uint16_t port)
{
    host::check_interrupt();
    m->clock.tick();
    m->status_streak = false;
    if (!display_port(port)) {
        m->keyboard.note_activity();
        return m->bus.in16(port);
    }
    std::lock_guard<std::mutex> guard(m->lock);
    return m->bus.in16(port);
}

void Pc98Machine::out8(uint16_t port, uint8_t value)
{
    host::check_interrupt();
    m->clock.tick();
    m->status_streak = false;
    if (!display_port(port)) {
        m->keyboard.note_activity();
        m->bus.out8(port, value);
        return;
    }
    {
        std::lock_guard<std::mutex> guard(m->lock);
        m->bus.out8(port, value);
    }
    if (shows_change(port))
        m->changed();
}

void Pc98Machine::int18(BiosRegs& regs)
{
    host::check_interrupt();
    m->clock.tick();
    m->status_streak = false;
    if (int18_call(regs, m->keyboard, m->crt, m->lock) == Int18Effect::DisplayChanged)
        m->changed();
    // A signal that came while a key was awaited (a SHOT word written at a
    // question, a person typing) ends the run before the key is acted on.
    host::check_interrupt();
}

uint8_t* Pc98Machine::plane(unsigned index)
{
    host::check_interrupt();
    m->changed(); // the program takes the memory to write it
    return m->planes.plane(index);
}

uint8_t* Pc98Machine::text_codes()
{
    host::check_interrupt();
    m->changed(); // the program takes the memory to write it
    return m->text.codes();
}

uint8_t* Pc98Machine::text_attributes()
{
    host::check_interrupt();
    m->changed(); // the program takes the memory to write it
    return m->text.attributes();
}

uint8_t Pc98Machine::bios_byte(uint32_t address)
{
    host::check_interrupt();
    return address < m->bios_area.size() ? m->bios_area[address] : 0;
}

uint64_t Pc98Machine::retrace_count()
{
    host::check_interrupt();
    return m->clock.retrace_count();
}

PortBus& Pc98Machine::bus() { return m->bus; }
RetraceClock& Pc98Machine::clock() { return m->clock; }
Keyboard& Pc98Machine::keyboard() { return m->keyboard; }
TextScreen& Pc98Machine::text_screen() { return m->text; }
Gdc& Pc98Machine::gdc() { return m->gdc; }
const Palette& Pc98Machine::palette() const { return m->palette; }
const Planes& Pc98Machine::planes() const { return m->planes; }

void Pc98Machine::console_input(std::string_view bytes)
{
    {
        std::lock_guard<std::mutex> guard(m->lock);
        m->console.input(bytes, host::console_charset());
    }
    m->changed();
}

std::mutex& Pc98Machine::lock() { return m->lock; }
bool Pc98Machine::graphics_shown() const { return m->crt.graphics_shown; }
bool Pc98Machine::text_shown() const { return m->crt.text_shown; }

void Pc98Machine::compose(ScreenPicture& out)
{
    compose_screen(m->planes, m->palette, m->text, Layers{m->crt.graphics_shown, m->crt.text_shown}, out);
}

void Pc98Machine::set_display_listener(std::function<void()> on_change) { m->listener = std::move(on_change); }

} // namespace vantu::machine
