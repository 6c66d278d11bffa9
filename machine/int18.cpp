// INT 18h, the keyboard and CRT BIOS.
#include "machine/int18.h"

namespace vantu::machine {

// Serves a guest's INT 18h by the function number in AH, in two stages. Keyboard functions run
// first and return before `display_lock` is taken, so a blocking 00h never sleeps while holding
// it. The rest run under the lock, where an unknown function changes nothing and reports
// KeyboardOnly.
Int18Effect int18_call(BiosRegs& regs, Keyboard& keyboard, CrtState& crt, std::mutex& display_lock)
{
    const uint8_t function = regs.ax >> 8;
    switch (function) {
    case 0x00: regs.ax = keyboard.wait_key(); return Int18Effect::KeyboardOnly;
    case 0x02:
        regs.ax = static_cast<uint16_t>((regs.ax & 0xFF00) | keyboard.shift_state());
        return Int18Effect::KeyboardOnly;
    case 0x03: keyboard.reset(); return Int18Effect::KeyboardOnly;
    case 0x05:
        if (std::optional<uint16_t> key = keyboard.poll()) {
            regs.ax = *key;
            // BL survives in both branches: BX 0x1234 becomes 0x0134 with a key, 0x0034 without.
            regs.bx = static_cast<uint16_t>((regs.bx & 0x00FF) | 0x0100);
        } else {
            regs.bx = static_cast<uint16_t>(regs.bx & 0x00FF);
        }
        return Int18Effect::KeyboardOnly;
    default: break;
    }
    std::lock_guard<std::mutex> lock(display_lock);
    switch (function) {
    case 0x0C: crt.text_shown = true; break;
    case 0x0D: crt.text_shown = false; break;
    case 0x40: crt.graphics_shown = true; break;
    case 0x41: crt.graphics_shown = false; break;
    case 0x42: crt.graphics_mode = static_cast<uint8_t>(regs.cx >> 8); break;
    default: return Int18Effect::KeyboardOnly;
    }
    return Int18Effect::DisplayChanged;
}

} // namespace vantu::machine
