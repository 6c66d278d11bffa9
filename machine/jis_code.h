// Character codes of the PC-98 text screen: Shift-JIS <-> JIS arithmetic and
// what a text cell shows in Unicode.
//
// A text cell is a 16-bit word, low byte at the even address. A one-byte code
// (ASCII, half-width katakana 0xA1-0xDF, PC-98 graphic codes) has high byte 0.
// A JIS X 0208 character is stored as low byte = JIS row byte - 0x20 and high
// byte = JIS cell byte; a full-width character covers two cells, the right
// cell's high byte with bit 7 set. The PC-98's half-width rows (JIS 0x29-0x2C,
// Shift-JIS lead bytes 0x85 and 0x86, with the line-drawing characters
// 0x8643-0x86FC) are one cell wide.
#pragma once

#include <cstdint>

namespace vantu::machine {

// True for a Shift-JIS lead byte (0x81-0x9F, 0xE0-0xFC).
bool sjis_lead_byte(uint8_t b);
// True for a Shift-JIS trail byte (0x40-0x7E, 0x80-0xFC).
bool sjis_trail_byte(uint8_t b);
// The JIS code (row byte high, cell byte low) of a Shift-JIS pair; lead and
// trail must satisfy the two tests above.
uint16_t sjis_to_jis(uint8_t lead, uint8_t trail);
// The Shift-JIS code (lead high, trail low) of a JIS code with row and cell in 0x21..0x7E.
uint16_t jis_to_sjis(uint16_t jis);
// True for the JIS rows the PC-98 shows one cell wide.
bool jis_half_width_row(uint8_t row);

// What one text cell shows.
struct CellChar {
    enum class Part : uint8_t {
        Blank,     // nothing: code 0x00 or the space
        Whole,     // a character one cell wide
        LeftHalf,  // the left half of a full-width character
        RightHalf, // the right half of a full-width character
    };
    Part part = Part::Blank;   // which part of a character the cell holds
    uint32_t code_point = 0;   // its Unicode code point (U+FFFD when it has none)
};

// The character of a text cell word.
CellChar cell_char(uint16_t cell);

} // namespace vantu::machine
