// The screen drawn in a terminal with half blocks and text cells.
#include "frontends/terminal_picture.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace vantu::frontends {

namespace {

constexpr int screen_width = graphics_width;
constexpr int screen_height = graphics_height;
constexpr const char* upper_half_block = "\u2580"; // ▀
// A thin line (one dot wide) through an otherwise even block is shown in its
// own colour instead of the block's mean when it differs from the rest by at
// least this much (sum of the three components), so that the frame outline
// stays visible when many dots share one half cell.
constexpr int line_distance = 240;

int distance(Rgb a, Rgb b)
{
    return std::abs(static_cast<int>(a >> 16 & 0xFF) - static_cast<int>(b >> 16 & 0xFF)) +
           std::abs(static_cast<int>(a >> 8 & 0xFF) - static_cast<int>(b >> 8 & 0xFF)) +
           std::abs(static_cast<int>(a & 0xFF) - static_cast<int>(b & 0xFF));
}

// The colour standing for dots x0..x1-1 of lines y0..y1-1: the mean of their
// colours; except where the block is one colour crossed by a thin line of
// another (all of the line's dots in one line of dots, one column, or one of
// each), which is shown in the line's colour.
Rgb sample(const ShownScreen& s, int x0, int x1, int y0, int y1)
{
    std::array<unsigned, 16> count{};
    for (int y = y0; y < y1; ++y) {
        const uint8_t* row = &s.dots[static_cast<std::size_t>(y * graphics_width + x0)];
        for (int x = x0; x < x1; ++x)
            ++count[*row++];
    }
    unsigned long r = 0, g = 0, b = 0, n = 0;
    unsigned kinds = 0;
    unsigned most = 0, least = 0; // the entries of the most and the fewest dots
    for (unsigned i = 0; i < 16; ++i) {
        if (count[i] == 0)
            continue;
        const Rgb c = s.palette[i];
        r += count[i] * (c >> 16 & 0xFF);
        g += count[i] * (c >> 8 & 0xFF);
        b += count[i] * (c & 0xFF);
        n += count[i];
        if (kinds == 0 || count[i] > count[most])
            most = i;
        if (kinds == 0 || count[i] <= count[least])
            least = i;
        ++kinds;
    }
    const Rgb mean = static_cast<Rgb>((r + n / 2) / n << 16 | (g + n / 2) / n << 8 | (b + n / 2) / n);
    if (kinds != 2 || most == least || distance(s.palette[least], s.palette[most]) < line_distance)
        return mean;
    // Is every dot of the fewer colour on one line of dots and/or one column?
    const int width = x1 - x0;
    const int height = y1 - y0;
    if (static_cast<int>(count[least]) > width + height - 1 || width < 2 || height < 2)
        return mean;
    int line_row = -1, line_column = -1;
    // The row and the column holding the most dots of the fewer colour.
    std::vector<int> in_row(static_cast<std::size_t>(height)), in_column(static_cast<std::size_t>(width));
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (s.dots[static_cast<std::size_t>(y * graphics_width + x)] == least) {
                ++in_row[static_cast<std::size_t>(y - y0)];
                ++in_column[static_cast<std::size_t>(x - x0)];
            }
    line_row = static_cast<int>(std::max_element(in_row.begin(), in_row.end()) - in_row.begin());
    line_column = static_cast<int>(std::max_element(in_column.begin(), in_column.end()) - in_column.begin());
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (s.dots[static_cast<std::size_t>(y * graphics_width + x)] == least && y - y0 != line_row &&
                x - x0 != line_column)
                return mean;
    return s.palette[least];
}

Rgb blend(Rgb a, Rgb b)
{
    return ((a >> 16 & 0xFF) + (b >> 16 & 0xFF)) / 2 << 16 | ((a >> 8 & 0xFF) + (b >> 8 & 0xFF)) / 2 << 8 |
           ((a & 0xFF) + (b & 0xFF)) / 2;
}

void append_colour(std::string& out, const char* kind, Rgb c)
{
    out += "\x1b[";
    out += kind;
    out += ";2;";
    out += std::to_string(c >> 16 & 0xFF);
    out += ';';
    out += std::to_string(c >> 8 & 0xFF);
    out += ';';
    out += std::to_string(c & 0xFF);
    out += 'm';
}

// The levels of the 256-colour palette's 6 x 6 x 6 cube.
constexpr int cube_levels[6] = {0, 95, 135, 175, 215, 255};

int component(Rgb c, int shift) { return static_cast<int>(c >> shift & 0xFF); }

// The cube level nearest to v.
int nearest_level(int v)
{
    int best = 0;
    for (int i = 1; i < 6; ++i)
        if (std::abs(cube_levels[i] - v) < std::abs(cube_levels[best] - v))
            best = i;
    return best;
}

// The palette entry of the depth nearest to c: 0..7 the ANSI colours (bit 0
// red, 1 green, 2 blue), 16..255 the 256-colour cube and greys; for a terminal
// without colours 0 dark, 7 light.
int palette_index(Rgb c, ColourDepth depth)
{
    const int r = component(c, 16), g = component(c, 8), b = component(c, 0);
    if (depth == ColourDepth::None)
        return (299 * r + 587 * g + 114 * b) / 1000 >= 128 ? 7 : 0;
    if (depth == ColourDepth::Eight)
        return (r >= 128 ? 1 : 0) | (g >= 128 ? 2 : 0) | (b >= 128 ? 4 : 0);
    const int cube = 16 + 36 * nearest_level(r) + 6 * nearest_level(g) + nearest_level(b);
    const int mean = (r + g + b) / 3;
    const int grey = std::clamp((mean - 8 + 5) / 10, 0, 23); // entries 232..255 are 8 + 10 n
    const int grey_value = 8 + 10 * grey;
    auto off = [&](int vr, int vg, int vb) { return std::abs(vr - r) + std::abs(vg - g) + std::abs(vb - b); };
    const int cube_off = off(cube_levels[nearest_level(r)], cube_levels[nearest_level(g)], cube_levels[nearest_level(b)]);
    return off(grey_value, grey_value, grey_value) < cube_off ? 232 + grey : cube;
}

// The colour of a palette entry.
Rgb palette_colour(int index)
{
    if (index < 8)
        return (index & 1 ? 0xFF0000u : 0) | (index & 2 ? 0x00FF00u : 0) | (index & 4 ? 0x0000FFu : 0);
    if (index >= 232) {
        const auto v = static_cast<Rgb>(8 + 10 * (index - 232));
        return v << 16 | v << 8 | v;
    }
    const int n = index - 16;
    return static_cast<Rgb>(cube_levels[n / 36] << 16 | cube_levels[n / 6 % 6] << 8 | cube_levels[n % 6]);
}

// The colour c as a terminal of the depth shows it.
Rgb shown_colour(Rgb c, ColourDepth depth) { return palette_colour(palette_index(c, depth)); }

// On a terminal without colours: what a cell shows in light and dark. A half
// block (light or dark above and below) becomes the block character of its
// light part; a character is shown in reverse video over a light ground.
struct MonoCell {
    std::string glyph; // what is written
    bool reverse;      // in reverse video
};
MonoCell mono_cell(const std::string& glyph, Rgb fg, Rgb bg)
{
    const bool light_fg = fg != 0;
    const bool light_bg = bg != 0;
    if (glyph == upper_half_block || glyph == " ") {
        const bool top = glyph == " " ? light_bg : light_fg;
        if (top && light_bg)
            return {"\u2588", false}; // █
        if (top)
            return {upper_half_block, false};
        return {light_bg ? "\u2584" : " ", false}; // ▄
    }
    return {glyph, light_bg};
}

// A character as drawn over a block of several terminal cells.
struct ScaledGlyph {
    std::string text;   // what goes into the first cell
    int columns = 1;    // terminal columns it takes
    std::string across; // what fills the rest of the first row (a box line), or nothing
    std::string down;   // what fills the rest of the first column (a box line), or nothing
};

// The box-drawing characters the program uses and the lines that continue them
// to the right and downwards when a text cell is more than one terminal cell.
struct BoxArms {
    const char* glyph; // the character
    const char* right; // its line to the right, or ""
    const char* down;  // its line downwards, or ""
};
constexpr BoxArms box_arms[] = {
    {"\u2500", "\u2500", ""},       // ─
    {"\u2501", "\u2501", ""},       // ━
    {"\u2502", "", "\u2502"},       // │
    {"\u2503", "", "\u2503"},       // ┃
    {"\u2508", "\u2508", ""},       // ┈
    {"\u250C", "\u2500", "\u2502"}, // ┌
    {"\u2512", "", "\u2503"},       // ┒
    {"\u2515", "\u2501", ""},       // ┕
};

ScaledGlyph scaled_glyph(const std::string& glyph, uint8_t columns, int block_width)
{
    ScaledGlyph g{glyph, columns == 2 ? 2 : 1, "", ""};
    if (block_width < 2)
        return g;
    const auto b = static_cast<unsigned char>(glyph[0]);
    if (glyph.size() == 1 && b > 0x20 && b < 0x7F) {
        // ASCII in its full-width form fills two columns, as wide as the block.
        const uint32_t cp = 0xFF01u + (b - 0x21u);
        g.text = {static_cast<char>(0xE0 | cp >> 12), static_cast<char>(0x80 | (cp >> 6 & 0x3F)),
                  static_cast<char>(0x80 | (cp & 0x3F))};
        g.columns = 2;
        return g;
    }
    for (const BoxArms& arms : box_arms) {
        if (glyph == arms.glyph) {
            g.across = arms.right;
            g.down = arms.down;
        }
    }
    return g;
}

} // namespace

ScreenArea screen_area(TerminalSize size)
{
    const int cols = std::max(1, size.columns);
    const int rows = std::max(1, size.rows);
    ScreenArea a;
    const int whole = std::min(cols / text_columns, rows / text_rows);
    if (whole >= 1) {
        // A whole number of terminal cells per text cell keeps the text even.
        a.columns = whole * text_columns;
        a.rows = whole * text_rows;
    } else if (cols * text_rows <= rows * text_columns) {
        // Smaller than the text screen: the largest area of its shape.
        a.columns = cols;
        a.rows = std::max(1, cols * text_rows / text_columns);
    } else {
        a.rows = rows;
        a.columns = std::max(1, rows * text_columns / text_rows);
    }
    a.left = (cols - a.columns) / 2;
    a.top = (rows - a.rows) / 2;
    return a;
}

void TerminalPicture::build(const ShownScreen& screen, ScreenArea area)
{
    m_next.assign(static_cast<std::size_t>(m_size.columns * m_size.rows), Cell{" ", 0, 0, false});
    const std::vector<Rgb> under = build_graphics(screen, area);
    if (screen.text_shown)
        build_text(screen, area, under);
    limit_colours();
}

// Graphics: two half rows per terminal row. Returns the mean colour of each
// cell of the area, row by row, which text is written over.
std::vector<Rgb> TerminalPicture::build_graphics(const ShownScreen& screen, ScreenArea area)
{
    std::vector<Rgb> mean_of_cell(static_cast<std::size_t>(area.columns * area.rows));
    for (int r = 0; r < area.rows; ++r) {
        const int ya = 2 * r * screen_height / (2 * area.rows);
        const int ym = std::max(ya + 1, (2 * r + 1) * screen_height / (2 * area.rows));
        const int yb = std::max(ym + 1, (2 * r + 2) * screen_height / (2 * area.rows));
        for (int c = 0; c < area.columns; ++c) {
            const int x0 = c * screen_width / area.columns;
            const int x1 = std::max(x0 + 1, (c + 1) * screen_width / area.columns);
            const Rgb top = sample(screen, x0, x1, ya, std::min(ym, screen_height));
            const Rgb bottom = sample(screen, x0, x1, std::min(ym, screen_height - 1), std::min(yb, screen_height));
            m_next[static_cast<std::size_t>((area.top + r) * m_size.columns + area.left + c)] =
                top == bottom ? Cell{" ", top, top, false} : Cell{upper_half_block, top, bottom, false};
            mean_of_cell[static_cast<std::size_t>(r * area.columns + c)] = blend(top, bottom);
        }
    }
    return mean_of_cell;
}

namespace {

// Which text cell each terminal cell of the area belongs to: the one under its
// centre. A text cell covers a block of terminal cells.
struct TextBlocks {
    explicit TextBlocks(ScreenArea area) : column_of(static_cast<std::size_t>(area.columns)), row_of(static_cast<std::size_t>(area.rows))
    {
        for (int c = 0; c < area.columns; ++c)
            column_of[static_cast<std::size_t>(c)] = (2 * c + 1) * text_columns / (2 * area.columns);
        for (int r = 0; r < area.rows; ++r)
            row_of[static_cast<std::size_t>(r)] = (2 * r + 1) * text_rows / (2 * area.rows);
    }
    int column(int c) const { return column_of[static_cast<std::size_t>(c)]; }
    int row(int r) const { return row_of[static_cast<std::size_t>(r)]; }
    // The terminal column (row) begins a block.
    bool starts_column(int c) const { return c == 0 || column(c - 1) != column(c); }
    bool starts_row(int r) const { return r == 0 || row(r - 1) != row(r); }
    // The extent of the block that starts at terminal column c (row r).
    int width(int c) const
    {
        int w = 1;
        while (c + w < static_cast<int>(column_of.size()) && column(c + w) == column(c))
            ++w;
        return w;
    }
    int height(int r) const
    {
        int h = 1;
        while (r + h < static_cast<int>(row_of.size()) && row(r + h) == row(r))
            ++h;
        return h;
    }

    std::vector<int> column_of; // text column of each terminal column of the area
    std::vector<int> row_of;    // text row of each terminal row of the area
};

} // namespace

// Text: the first terminal cell of a text cell's block carries its character.
void TerminalPicture::build_text(const ShownScreen& screen, ScreenArea area, const std::vector<Rgb>& under)
{
    const int cols = m_size.columns;
    const TextBlocks blocks(area);
    std::vector<bool> taken(static_cast<std::size_t>(area.columns * area.rows), false);
    auto at = [&](int c, int r) -> Cell& { return m_next[static_cast<std::size_t>((area.top + r) * cols + area.left + c)]; };
    auto is_taken = [&](int c, int r) { return c < area.columns && taken[static_cast<std::size_t>(r * area.columns + c)]; };
    auto take = [&](int c, int r, Cell cell) {
        taken[static_cast<std::size_t>(r * area.columns + c)] = true;
        at(c, r) = std::move(cell);
    };
    for (int r = 0; r < area.rows; ++r) {
        if (!blocks.starts_row(r))
            continue; // inside the block of the row above
        const int bh = blocks.height(r);
        for (int c = 0; c < area.columns; ++c) {
            if (!blocks.starts_column(c))
                continue;
            const int bw = blocks.width(c);
            const ShownCell& t = screen.cell(blocks.column(c), blocks.row(r));
            if (!(t.attribute & attribute_visible))
                continue;
            const Rgb ink = attribute_colour(t.attribute);
            const bool reverse = (t.attribute & attribute_reverse) != 0;
            const bool underline = (t.attribute & attribute_underline) != 0;
            // Reverse cells are solid over their whole block.
            if (reverse)
                for (int y = r; y < r + bh; ++y)
                    for (int x = c; x < c + bw; ++x)
                        if (!is_taken(x, y))
                            at(x, y) = Cell{" ", ink, ink, false};
            if (t.glyph.empty() || t.columns == 0 || is_taken(c, r))
                continue;
            const Rgb ground = under[static_cast<std::size_t>(r * area.columns + c)];
            const Rgb fg = reverse ? ground : ink;
            const Rgb bg = reverse ? ink : ground;
            const ScaledGlyph g = scaled_glyph(t.glyph, t.columns, bw);
            if (g.columns == 2 && (area.left + c + 1 >= cols || is_taken(c + 1, r))) {
                take(c, r, Cell{" ", fg, bg, underline}); // no room for the second half
                continue;
            }
            take(c, r, Cell{g.text, fg, bg, underline});
            if (g.columns == 2) {
                // The second column belongs to the character.
                if (c + 1 < area.columns)
                    taken[static_cast<std::size_t>(r * area.columns + c + 1)] = true;
                m_next[static_cast<std::size_t>((area.top + r) * cols + area.left + c + 1)] = Cell{"", fg, bg, underline};
            }
            // Lines of the box characters run on through the block.
            for (int x = c + g.columns; !g.across.empty() && x < c + bw; ++x)
                if (!is_taken(x, r))
                    take(x, r, Cell{g.across, fg, bg, false});
            for (int y = r + 1; !g.down.empty() && y < r + bh; ++y)
                if (!is_taken(c, y))
                    take(c, y, Cell{g.down, fg, bg, false});
        }
    }
}

// Every colour as the terminal will show it, so that cells compare as shown.
void TerminalPicture::limit_colours()
{
    if (m_abilities.colours == ColourDepth::Direct)
        return;
    for (Cell& cell : m_next) {
        cell.fg = shown_colour(cell.fg, m_abilities.colours);
        cell.bg = shown_colour(cell.bg, m_abilities.colours);
    }
}

std::string TerminalPicture::update(const ShownScreen& screen, TerminalSize size)
{
    size.columns = std::max(1, size.columns);
    size.rows = std::max(1, size.rows);
    const bool full = !m_valid || size != m_size;
    m_size = size;
    build(screen, screen_area(size));

    std::string out;
    if (full)
        out += m_abilities.plain + m_abilities.erase_screen;
    Pen pen;
    int cursor_row = -1, cursor_col = -1;
    for (int r = 0; r < size.rows; ++r) {
        for (int c = 0; c < size.columns; ++c) {
            const std::size_t i = static_cast<std::size_t>(r * size.columns + c);
            const Cell& cell = m_next[i];
            if (!full && cell == m_shown[i])
                continue;
            if (cell.glyph.empty())
                continue; // written with the wide character on its left
            // A character the PC-98 draws two cells wide may take one column
            // in the terminal (arrows, box parts, other symbols of ambiguous
            // width): a blank goes into its second column first, which the
            // character covers when the terminal draws it wide.
            const bool two_columns = c + 1 < size.columns && m_next[i + 1].glyph.empty();
            if (two_columns) {
                out += m_abilities.move(r, c + 1);
                cursor_row = -1;
            } else if (r != cursor_row || c != cursor_col) {
                out += m_abilities.move(r, c);
                cursor_row = r;
                cursor_col = c;
            }
            write_colours(out, cell, cell.glyph == " " && !cell.underline, pen);
            if (two_columns) {
                out += ' ';
                out += m_abilities.move(r, c);
            }
            write_cell(out, cell);
            // Only the picture's own one-column glyphs are sure to move the
            // cursor by one; after a character the position is set again.
            const bool one_column = (cell.glyph == " " && !cell.underline) || cell.glyph == upper_half_block;
            if (one_column && c + 1 < size.columns)
                ++cursor_col;
            else
                cursor_row = -1;
        }
    }
    m_shown.swap(m_next);
    m_valid = true;
    if (!out.empty())
        out += m_abilities.plain;
    return out;
}

// Sets the pen for the cell: its colours as the terminal's depth has them
// (a blank needs no foreground), its underline; without colours, reverse
// video and underline alone.
void TerminalPicture::write_colours(std::string& out, const Cell& cell, bool blank, Pen& pen) const
{
    const ColourDepth depth = m_abilities.colours;
    if (depth == ColourDepth::None) {
        const bool reverse = mono_cell(cell.glyph, cell.fg, cell.bg).reverse;
        if (!pen.known || reverse != pen.reverse || cell.underline != pen.underline) {
            out += m_abilities.plain;
            if (reverse)
                out += m_abilities.reverse;
            if (cell.underline)
                out += m_abilities.underline;
        }
        pen = Pen{true, 0, 0, cell.underline, reverse};
        return;
    }
    if (!pen.known || (!blank && cell.fg != pen.fg)) {
        write_colour(out, Layer::Foreground, cell.fg);
        pen.fg = cell.fg;
    }
    if (!pen.known || cell.bg != pen.bg) {
        write_colour(out, Layer::Background, cell.bg);
        pen.bg = cell.bg;
    }
    if (!pen.known || cell.underline != pen.underline) {
        out += cell.underline ? "\x1b[4m" : "\x1b[24m";
        pen.underline = cell.underline;
    }
    pen.known = true;
}

// One colour in the terminal's depth: 24-bit as it is, else the entry's own
// sequence for the nearest palette entry.
void TerminalPicture::write_colour(std::string& out, Layer layer, Rgb c) const
{
    const ColourDepth depth = m_abilities.colours;
    if (depth == ColourDepth::Direct) {
        append_colour(out, layer == Layer::Foreground ? "38" : "48", c);
        return;
    }
    const int n = palette_index(c, depth);
    out += layer == Layer::Foreground ? m_abilities.foreground_colour(n) : m_abilities.background_colour(n);
}

// The cell's character (on a terminal without colours: its light and dark form).
void TerminalPicture::write_cell(std::string& out, const Cell& cell) const
{
    if (m_abilities.colours == ColourDepth::None)
        out += mono_cell(cell.glyph, cell.fg, cell.bg).glyph;
    else
        out += cell.glyph;
}

} // namespace vantu::frontends
