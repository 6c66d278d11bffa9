// The keyboard BIOS operations (INT 18h functions 00h, 02h, 03h, 05h).
#include "src/pc98/keyboard.h"

#include "machine/seam.h"

namespace vantu {

namespace {

// Calls INT 18h with the function in AH and returns AX as the BIOS leaves it.
uint16_t keyboard_bios(uint8_t function)
{
    machine::BiosRegs regs;
    regs.ax = static_cast<uint16_t>(function << 8);
    machine::seam().int18(regs);
    return regs.ax;
}

} // namespace

uint16_t kbd_wait_key() { return keyboard_bios(0x00); }

// With an empty buffer the BIOS leaves AX alone, so AH still holds the
// function number 05h, a code none of the callers test.
uint16_t kbd_poll_scan_code() { return static_cast<uint16_t>(keyboard_bios(0x05) >> 8); }

uint16_t kbd_shift_state() { return static_cast<uint16_t>(keyboard_bios(0x02) & 0xFF); }

void kbd_reset() { keyboard_bios(0x03); }

} // namespace vantu
