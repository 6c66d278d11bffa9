// The PC-98 keyboard BIOS operations (INT 18h).
#pragma once

#include <cstdint>

namespace vantu {

inline constexpr uint8_t SCAN_ESC = 0x00;
inline constexpr uint8_t SCAN_TAB = 0x0F;
inline constexpr uint8_t SCAN_RETURN = 0x1C;
inline constexpr uint8_t SCAN_ROLLUP = 0x36;
inline constexpr uint8_t SCAN_ROLLDOWN = 0x37;
inline constexpr uint8_t SCAN_INS = 0x38;
inline constexpr uint8_t SCAN_DEL = 0x39;
inline constexpr uint8_t SCAN_UP = 0x3A;
inline constexpr uint8_t SCAN_LEFT = 0x3B;
inline constexpr uint8_t SCAN_RIGHT = 0x3C;
inline constexpr uint8_t SCAN_DOWN = 0x3D;
inline constexpr uint8_t SCAN_HOME = 0x3E;
inline constexpr uint8_t SCAN_HELP = 0x3F;

inline constexpr uint8_t SHIFT_SHIFT = 0x01;
inline constexpr uint8_t SHIFT_CAPS = 0x02;
inline constexpr uint8_t SHIFT_KANA = 0x04;
inline constexpr uint8_t SHIFT_GRPH = 0x08;
inline constexpr uint8_t SHIFT_CTRL = 0x10;

// INT 18h 00h: waits for a key; returns key data (scan code high, character low).
uint16_t kbd_wait_key();
// INT 18h 05h: never waits; the scan code (AH) zero-extended. With an empty
// buffer the result matches none of the codes the callers test.
uint16_t kbd_poll_scan_code();
// INT 18h 02h: the shift-state byte in the low byte.
uint16_t kbd_shift_state();
// INT 18h 03h: empties the key buffer.
void kbd_reset();

} // namespace vantu
