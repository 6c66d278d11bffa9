// The PC-98 text screen: 80 x 25 cells of character codes (segment A000) and
// attributes (segment A200), two bytes per cell, and the console's cursor.
//
// Cell words are described in machine/jis_code.h. The attribute is the low
// byte of its cell's pair: bit 0 visible, bit 1 blink, bit 2 reverse, bit 3
// underline, bit 4 vertical line, bits 5-7 blue, red, green. The program may
// write the memory directly (it saves and restores it); the console driver
// writes it through this class. Readers from another thread hold the machine's
// lock.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/jis_code.h"
#include "machine/seam.h"

namespace vantu::machine {

inline constexpr int text_columns = 80; // cells per line
inline constexpr int text_rows = 25;    // lines, the 25th being the function-key line when shown

inline constexpr uint8_t attr_visible = 0x01;   // the cell is shown
inline constexpr uint8_t attr_blink = 0x02;     // blinking (drawn steady)
inline constexpr uint8_t attr_reverse = 0x04;   // reverse video
inline constexpr uint8_t attr_underline = 0x08; // underlined
inline constexpr uint8_t attr_vline = 0x10;     // vertical line (not drawn)
inline constexpr uint8_t attr_blue = 0x20;      // colour: blue
inline constexpr uint8_t attr_red = 0x40;       // colour: red
inline constexpr uint8_t attr_green = 0x80;     // colour: green
inline constexpr uint8_t attr_default = 0xE1;   // white, visible
inline constexpr uint16_t blank_cell = 0x0020;  // the space

class TextScreen {
public:
    // A blank screen: spaces in the default attribute.
    TextScreen();

    // The text memory, text_bytes each.
    uint8_t* codes() { return m_codes.data(); }
    uint8_t* attributes() { return m_attributes.data(); }

    // One cell; a row or column outside the screen reads as a blank cell.
    uint16_t code(int row, int col) const;
    uint8_t attribute(int row, int col) const;
    CellChar character(int row, int col) const { return cell_char(code(row, col)); }
    // Stores one cell; outside the screen nothing is stored.
    void put(int row, int col, uint16_t code, uint8_t attribute);
    // Blanks the cells first..last - 1 of a row (clamped to the screen).
    void blank(int row, int first_col, int last_col);
    // Blanks whole rows first..last - 1.
    void blank_rows(int first, int last);
    // Moves rows top + 1..bottom - 1 up by one and blanks row bottom - 1.
    void scroll_up(int top, int bottom);
    // Moves rows top..bottom - 2 down by one and blanks row top.
    void scroll_down(int top, int bottom);

    // The cursor and the console's switches, as the console driver keeps them.
    int cursor_row() const { return m_cursor_row; }
    int cursor_col() const { return m_cursor_col; }
    bool cursor_shown() const { return m_cursor_shown; }
    bool function_keys_shown() const { return m_function_keys_shown; }
    void set_cursor(int row, int col);
    void set_cursor_shown(bool shown) { m_cursor_shown = shown; }
    void set_function_keys_shown(bool shown) { m_function_keys_shown = shown; }

    // The lines written since the text screen was last cleared are rows
    // 0..used_rows() - 1; clearing sets it to 0, writing a row raises it.
    void note_cleared() { m_used_rows = 0; }
    void note_row_used(int row);
    int used_rows() const { return m_used_rows; }

    // The UTF-8 text one cell shows: its character, " " for a blank, "" for
    // the right half of a full-width character (its left half carries it).
    std::string cell_text(int row, int col) const;
    // A row as UTF-8 text, trailing blanks removed.
    std::string row_text(int row) const;

private:
    static bool inside(int row, int col) { return row >= 0 && row < text_rows && col >= 0 && col < text_columns; }

    std::array<uint8_t, text_bytes> m_codes{};      // character codes, segment A000
    std::array<uint8_t, text_bytes> m_attributes{}; // attributes, segment A200
    int m_cursor_row = 0;                            // cursor line, 0-based
    int m_cursor_col = 0;                            // cursor column, 0-based
    bool m_cursor_shown = true;                      // "\e[>5l" / "\e[>5h"
    bool m_function_keys_shown = true;               // "\e[>1l" / "\e[>1h"
    int m_used_rows = 0;                             // rows written since the last clear
};

} // namespace vantu::machine
