// The virtual PC-98: port bus, GDC, analog palette, graphics planes, text screen
// with its console driver, keyboard BIOS with the key script, retrace clock.
//
// It implements the machine seam for the program. Front ends read its display
// state (under lock()) and feed keys into its keyboard; the scanner card claims
// its ports on bus().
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
#include "machine/seam.h"

namespace vantu::machine {

class Keyboard;
class TextScreen;
class Gdc;
class Palette;

struct MachineOptions {
    RetraceClock::Mode time = RetraceClock::Mode::Simulated;
    std::string key_script;      // VANTU_KEYS, already checked with parse_key_script()
    bool end_when_script_done = true; // headless: a wait for the user with no key left ends the run
};

// A composed picture of the screen: 640 x 400 RGB, 3 bytes per dot, top line first.
struct ScreenPicture {
    static constexpr int width = 640;
    static constexpr int height = 400;
    std::array<uint8_t, width * height * 3> rgb{};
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
    TextScreen& text_screen();

    // The console stream (console charset bytes) into the text screen.
    void console_input(std::string_view bytes);

    // Display state for front ends and screenshots. Hold lock() while reading.
    std::mutex& lock();
    bool graphics_shown() const;
    bool text_shown() const;
    // The whole screen as shown: graphics through the palette (4-bit c as c x 17),
    // text cells over it; graphics switched off show black.
    void compose(ScreenPicture& out);

    // Called (from the program thread) whenever the display state may have
    // changed, so a front end can redraw; and when the graphics are switched on.
    void set_display_listener(std::function<void()> on_change);

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

// Writes the composed screen as a 640 x 400 PNG; false when it cannot be written.
bool write_screenshot(Pc98Machine& machine, const std::string& path);

} // namespace vantu::machine
