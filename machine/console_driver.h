// The PC-98 console: interprets the console stream into the text screen.
//
// The stream is in the console charset (Shift-JIS bytes, or UTF-8 which is
// brought to Shift-JIS character by character); characters split between two
// inputs are kept until their end arrives. Understood:
//   CR, LF, BEL (counted), BS, TAB (to the next multiple of 8);
//   ESC *         clear the screen (the function-key line stays), cursor home;
//   ESC M         reverse line feed (scrolls down at the top line);
//   ESC D, ESC E  line feed; carriage return and line feed;
//   ESC [ l;c H   cursor to line l, column c (1-based; also f);
//   ESC [ n A/B/C/D  cursor up, down, right, left (no scrolling);
//   ESC [ n J     erase: 0 to the end of the screen, 1 from its start, 2 all;
//   ESC [ n K     erase: 0 to the end of the line, 1 from its start, 2 the line;
//   ESC [ ... m   attributes, each sequence starting from the default: 0 default,
//                 2 vertical line, 4 underline, 5 blink, 7 reverse, 8 secret,
//                 30-37 colour, 40-47 reverse in that colour;
//   ESC [ s / u   save and restore the cursor;
//   ESC [> 1 h/l  hide/show the function-key line; ESC [> 5 h/l  hide/show the cursor.
// Anything else is ignored. While the function-key line is shown it is line 25
// (reverse video, blank labels) and the console scrolls within lines 1-24.
// Characters wrap to the next line after column 80; a full-width character
// that does not fit at the end of a line goes to the next one. No input can
// write outside the screen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/charset.h"
#include "machine/text_screen.h"

namespace vantu::machine {

class ConsoleDriver {
public:
    // Draws the function-key line, which is shown at start.
    explicit ConsoleDriver(TextScreen& screen);

    // Interprets console bytes in the given charset.
    void input(std::string_view bytes, host::Charset charset);

    // The attribute characters are written with now.
    uint8_t attribute() const { return m_attribute; }
    // BEL characters received so far.
    unsigned bells() const { return m_bells; }

private:
    enum class State : uint8_t {
        Text,   // characters and control codes
        Escape, // after ESC
        Csi,    // after ESC [
    };

    void utf8_byte(uint8_t b);
    void sjis_byte(uint8_t b);
    void text_byte(uint8_t b);
    void escape_byte(uint8_t b);
    void csi_byte(uint8_t b);
    void csi_final(uint8_t f);
    void select_attributes();
    void control(uint8_t c);
    void character(uint16_t cell, bool full_width);
    void unpair(int row, int col);
    void line_feed();
    void reverse_line_feed();
    void erase_display(int how);
    void erase_line(int how);
    void show_function_keys(bool shown);
    void draw_function_keys();
    int last_row() const; // the bottom line the console writes and scrolls in
    std::vector<int> params() const;                // the CSI parameters (-1 where empty)
    int param(std::size_t i, int fallback) const;  // parameter i, or fallback when empty or missing

    TextScreen& m_screen;              // where the characters go
    State m_state = State::Text;       // where the parser stands
    std::string m_params;              // parameter bytes of the CSI sequence
    bool m_params_overflow = false;    // the sequence's parameters were too long: it is ignored
    uint8_t m_sjis_lead = 0;           // a Shift-JIS lead byte waiting for its trail (0 none)
    std::string m_utf8;                // bytes of an unfinished UTF-8 character
    std::size_t m_utf8_length = 0;     // length of that character
    uint8_t m_attribute = attr_default; // attribute of new characters
    bool m_wrap_pending = false;       // the last column was written: wrap before the next character
    int m_saved_row = 0;               // cursor saved by ESC [ s
    int m_saved_col = 0;
    unsigned m_bells = 0;              // BEL characters received
};

} // namespace vantu::machine
