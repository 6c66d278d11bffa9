// The screen drawn in a terminal: half-block characters in 24-bit colour for
// the graphics, the text cells written over them as characters.
//
// The 80 x 25 text grid is scaled to the largest area of the same shape that
// fits the terminal, centred. Each terminal cell shows two picture dots, the
// upper and lower half of the cell ("▀" with foreground and background
// colour), each showing the mean colour of the block of screen dots under it
// (a thin line across an otherwise even block keeps its own colour, so the
// frame outline stays visible). A shown text cell puts its character (in its
// attribute colour, over the graphics colour; reverse cells swap the two) in
// the terminal cell at its top left; wide characters take two terminal
// columns, and since a terminal may draw some of them (arrows, box parts,
// symbols of ambiguous width) one column wide, a blank is written into the
// second column first.
//
// The colours are those the terminal's entry offers (TerminalAbilities): 24-bit,
// the nearest of the 256-colour palette or of the eight ANSI colours, or, on
// a terminal without colours, light and dark drawn with block characters and
// reverse video. The cursor moves with the entry's own addressing.
//
// TerminalPicture remembers what it wrote last, so an update writes only the
// terminal cells that changed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frontends/shown_screen.h"
#include "frontends/terminal_abilities.h"

namespace vantu::frontends {

// A terminal's size in character cells.
struct TerminalSize {
    int columns = 80; // cells across
    int rows = 25;    // cells down
    bool operator==(const TerminalSize&) const = default;
};

// The area of the terminal the screen is drawn in.
struct ScreenArea {
    int left = 0;    // first terminal column (0-based)
    int top = 0;     // first terminal row (0-based)
    int columns = 0; // width in cells
    int rows = 0;    // height in cells
};

// The largest area of the text grid's shape (80:25) that fits the terminal,
// centred; at least 1 x 1.
ScreenArea screen_area(TerminalSize size);

class TerminalPicture {
public:
    // Drawn for the terminal `abilities` describe (an ANSI terminal with
    // 24-bit colour unless told).
    explicit TerminalPicture(TerminalAbilities abilities = ansi_abilities()) : m_abilities(std::move(abilities)) {}

    // The bytes that bring the terminal to show the screen: after a change of
    // size (or after invalidate()) the whole terminal is cleared and drawn,
    // otherwise only the cells that differ from the last update. Empty when
    // nothing changed. The bytes end with the colours reset.
    std::string update(const ShownScreen& screen, TerminalSize size);
    // Forgets what the terminal shows: the next update draws everything.
    void invalidate() { m_valid = false; }

private:
    // One terminal cell as written.
    struct Cell {
        std::string glyph;      // UTF-8 text; empty for the right half of a wide character
        Rgb fg = 0;             // foreground colour
        Rgb bg = 0;             // background colour
        bool underline = false; // underlined text
        bool operator==(const Cell&) const = default;
    };
    // What the terminal is known to be set to while an update is written.
    struct Pen {
        bool known = false;     // nothing is known at the start
        Rgb fg = 0;             // foreground colour
        Rgb bg = 0;             // background colour
        bool underline = false; // underlined
        bool reverse = false;   // reverse video (terminals without colours)
    };
    void build(const ShownScreen& screen, ScreenArea area);
    std::vector<Rgb> build_graphics(const ShownScreen& screen, ScreenArea area);
    void build_text(const ShownScreen& screen, ScreenArea area, const std::vector<Rgb>& under);
    void limit_colours();
    void write_cell(std::string& out, const Cell& cell) const;
    void write_colours(std::string& out, const Cell& cell, bool blank, Pen& pen) const;
    // Which colour of a cell a sequence sets.
    enum class Layer { Foreground, Background };
    void write_colour(std::string& out, Layer layer, Rgb c) const;

    TerminalAbilities m_abilities; // what the terminal can do
    bool m_valid = false;      // m_shown is what the terminal shows
    TerminalSize m_size;       // terminal size of m_shown
    std::vector<Cell> m_shown; // cells as last written, row by row over the whole terminal
    std::vector<Cell> m_next;  // cells being built
};

} // namespace vantu::frontends
