// What the front ends show: the graphics picture and the text cells over it,
// read from the virtual PC-98 in one go under its lock.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "machine/pc98_machine.h"

namespace vantu::frontends {

inline constexpr int text_columns = 80; // text screen width in cells
inline constexpr int text_rows = 25;    // text screen height in cells

// Bits of a text attribute byte.
inline constexpr uint8_t attribute_visible = 0x01;   // the cell is shown at all
inline constexpr uint8_t attribute_blink = 0x02;     // blinking (drawn steady)
inline constexpr uint8_t attribute_reverse = 0x04;   // reverse video
inline constexpr uint8_t attribute_underline = 0x08; // underlined
inline constexpr uint8_t attribute_blue = 0x20;      // colour: blue
inline constexpr uint8_t attribute_red = 0x40;       // colour: red
inline constexpr uint8_t attribute_green = 0x80;     // colour: green

// An RGB colour, 8 bits per component, as 0xRRGGBB.
using Rgb = uint32_t;

// The colour of a text attribute (each component 0 or 255).
Rgb attribute_colour(uint8_t attribute);

// One cell of the text screen as a front end draws it.
struct ShownCell {
    std::string glyph;   // UTF-8 of the character; empty for a blank cell
    uint8_t columns = 1; // 1; 2 for the left half of a wide character, 0 for its right half
    uint8_t attribute = 0; // the PC-98 attribute byte
};

inline constexpr int graphics_width = machine::ScreenPicture::width;   // dots per line
inline constexpr int graphics_height = machine::ScreenPicture::height; // lines

// The screen as shown.
struct ShownScreen {
    std::array<uint8_t, graphics_width * graphics_height> dots{}; // 4-bit pixel values, top line first
    std::array<Rgb, 16> palette{};                           // colour of each pixel value (c x 17); all black when the graphics are off
    std::array<ShownCell, text_columns * text_rows> cells{}; // text cells, row by row
    bool text_shown = false;                                 // the text screen is switched on

    uint8_t dot(int x, int y) const { return dots[static_cast<std::size_t>(y * graphics_width + x)]; }

    const ShownCell& cell(int column, int row) const { return cells[static_cast<std::size_t>(row * text_columns + column)]; }
};

// Reads the screen from the machine, holding its lock while reading.
void read_shown_screen(machine::Pc98Machine& m, ShownScreen& out);
// Reads only the graphics (dots and palette); the caller holds the machine's lock.
void read_graphics(machine::Pc98Machine& m, ShownScreen& out);
// Line y of the four graphics planes (80 bytes each, leftmost dot in bit 7)
// as graphics_width pixel values.
void unpack_line(const std::array<const uint8_t*, 4>& line_bytes, uint8_t* dots);
// The palette as shown: each 4-bit component c as c x 17, all black while the
// graphics are switched off. The caller holds the machine's lock.
std::array<Rgb, 16> shown_palette(machine::Pc98Machine& m);

} // namespace vantu::frontends
