// What the terminal in TERM can do, read from its terminfo entry (ncurses'
// libtinfo), as terminal programs do.
//
// The terminal front end draws only with what the entry offers: cursor
// addressing (without it there is no screen to draw, and the automatic display
// choice falls back to headless), the alternate screen, the cursor's
// visibility, the line wrap, the colours (24-bit only where the entry says so
// or COLORTERM does, else 256 or 8 as the entry counts them, else none), and the
// keys the terminal sends (the Linux console's F1 "ESC [ [ A", rxvt's Shift and
// Ctrl arrows "ESC [ a", "ESC O a" ...). The log on standard error keeps its
// colours only where the entry has colours, and writes a count over the one
// before only where it can erase to the end of a line.
#pragma once

#include <string>
#include <vector>

#include "frontends/key_mapping.h"

namespace vantu::frontends {

// The colours a terminal shows.
enum class ColourDepth {
    None,    // no colours: light and dark only
    Eight,   // the eight ANSI colours
    Palette, // 256 colours (the xterm palette)
    Direct,  // 24-bit colour
};

struct TerminalAbilities {
    std::string name;          // the entry's name (TERM)
    std::string address;       // cup: moves the cursor (row, column from 0); empty: none
    std::string enter_screen;  // smcup: the alternate screen, or ""
    std::string leave_screen;  // rmcup: back from it, or ""
    std::string hide_cursor;   // civis, or ""
    std::string show_cursor;   // cnorm, or ""
    std::string wrap_off;      // rmam: no wrap at the right edge, or ""
    std::string wrap_on;       // smam, or ""
    std::string erase_screen;  // clear: clears the screen (cursor home), or ""
    std::string erase_line;    // el: erases to the end of the line, or ""
    std::string plain;         // sgr0: attributes and colours off, or ""
    std::string reverse;       // rev: reverse video, or ""
    std::string underline;     // smul, or ""
    std::string foreground;    // setaf: foreground colour n, or ""
    std::string background;    // setab: background colour n, or ""
    ColourDepth colours = ColourDepth::None; // what the entry (or COLORTERM) offers
    std::vector<EntryKey> keys; // the entry's keys that have a PC-98 key (or none: no_key)

    // True when the screen can be drawn: the cursor can be addressed.
    bool can_draw() const { return !address.empty(); }
    // The bytes that move the cursor to (row, column), both from 0.
    std::string move(int row, int column) const;
    // The bytes that set foreground / background colour n of the entry.
    std::string foreground_colour(int n) const;
    std::string background_colour(int n) const;
};

// The abilities of the terminal `term` names (TERM; null or empty: none), with
// the colours COLORTERM adds ("truecolor" or "24bit": 24-bit colour). `why`
// says, when the screen cannot be drawn, what stands in the way.
TerminalAbilities read_terminal_abilities(const char* term, const char* colorterm, std::string& why);

// The abilities of the terminal of this run: TERM and COLORTERM, read once.
const TerminalAbilities& run_terminal_abilities(std::string* why = nullptr);

// The xterm-like abilities the picture is drawn with when none are given
// (24-bit colour, ANSI sequences).
TerminalAbilities ansi_abilities();

} // namespace vantu::frontends
