// The virtual PC-98: port bus, GDC, analog palette, graphics planes, text screen
// with its console driver, keyboard BIOS with the key script, retrace clock.
//
// It implements the machine seam for the program. Every seam call first lets a
// pending signal end the run (host::check_interrupt()); every port access and
// BIOS call is one tick of the clock. Front ends read its display state (under
// lock()) and feed keys into its keyboard; the scanner card claims its ports on
// bus(). The program's blocking console key reads (host::console_read_key())
// come from this keyboard while the machine exists.
//
// Real time: repeated reads of the GDC status that find it unchanged sleep
// until the retrace next begins or ends (or the figure being drawn is done), so
// a wait for the retrace never spins a processor core.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "machine/port_bus.h"
#include "machine/retrace_clock.h"
#include "machine/screen_picture.h"
#include "machine/seam.h"

namespace vantu::machine {

class Keyboard;
class TextScreen;
class Gdc;
class Palette;
class Planes;

struct MachineOptions {
    RetraceClock::Mode time = RetraceClock::Mode::Simulated;
    std::string key_script;      // VANTU_KEYS, already checked with parse_key_script()
    bool end_when_script_done = true; // headless: a wait for the user with no key left ends the run
};

class Pc98Machine final : public Seam {
public:
    explicit Pc98Machine(const MachineOptions& options);
    ~Pc98Machine() override;

    // Seam.
    uint8_t in8(uint16_t port) override;
    uint16_t in16(uint16_t port) override;
    void out8(uint16_t port, uint8_t value) override;
    void int18(BiosRegs& regs) override;
    uint8_t* plane(unsigned index) override;
    uint8_t* text_codes() override;
    uint8_t* text_attributes() override;
    uint8_t bios_byte(uint32_t address) override;
    uint64_t retrace_count() override;

    PortBus& bus();
    RetraceClock& clock();
    Keyboard& keyboard();
    // The text screen (cells, cursor, lines since the last clear). Hold lock() while reading.
    TextScreen& text_screen();
    // The devices, for tests and front ends. Hold lock() while reading.
    Gdc& gdc();
    const Palette& palette() const;
    const Planes& planes() const;

    // The console stream (console charset bytes) into the text screen.
    void console_input(std::string_view bytes);

    // Display state for front ends and screenshots. Hold lock() while reading.
    std::mutex& lock();
    bool graphics_shown() const;
    bool text_shown() const;
    // The whole screen as shown: graphics through the palette (4-bit c as c x 17),
    // text cells over it; graphics switched off show black.
    void compose(ScreenPicture& out);

    // Called (from the program thread, without the lock held) whenever the
    // display state may have changed, so a front end can redraw; and when the
    // graphics are switched on. The program writes plane and text memory
    // directly: the call comes when it takes the memory (plane(), text_codes(),
    // text_attributes()), before it writes, so a front end also redraws now and
    // then without a call. Set it before the program runs.
    void set_display_listener(std::function<void()> on_change);

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

// Writes the composed screen as a 640 x 400 RGB PNG (taking the machine's lock
// to compose it) under a temporary name beside the path, renamed over the path
// when whole; only a regular file there is replaced, so a link, a FIFO or a
// device at the path is left as it is (and never waited on). False when it
// cannot be written, and then the path is as it was and no file of ours is left;
// `why` (when given) then receives the reason, in the system's words.
bool write_screenshot(Pc98Machine& machine, const std::string& path, std::string* why = nullptr);

} // namespace vantu::machine
