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
    const int cols = m_size.columns;
    m_next.assign(static_cast<std::size_t>(cols * m_size.rows), Cell{" ", 0, 0, false});
    auto at = [&](int c, int r) -> Cell& { return m_next[static_cast<std::size_t>((area.top + r) * cols + area.left + c)]; };

    // Graphics: two half rows per terminal row.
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
            at(c, r) = top == bottom ? Cell{" ", top, top, false} : Cell{upper_half_block, top, bottom, false};
            mean_of_cell[static_cast<std::size_t>(r * area.columns + c)] = blend(top, bottom);
        }
    }
    if (!screen.text_shown)
        return;

    // Text: each terminal cell belongs to the text cell under its centre; the
    // first terminal cell of a text cell's block carries its character.
    std::vector<int> column_of(static_cast<std::size_t>(area.columns)), row_of(static_cast<std::size_t>(area.rows));
    for (int c = 0; c < area.columns; ++c)
        column_of[static_cast<std::size_t>(c)] = (2 * c + 1) * text_columns / (2 * area.columns);
    for (int r = 0; r < area.rows; ++r)
        row_of[static_cast<std::size_t>(r)] = (2 * r + 1) * text_rows / (2 * area.rows);
    // The extent of the block that starts at terminal column c (row r).
    auto block_width = [&](int c) {
        int w = 1;
        while (c + w < area.columns && column_of[static_cast<std::size_t>(c + w)] == column_of[static_cast<std::size_t>(c)])
            ++w;
        return w;
    };
    auto block_height = [&](int r) {
        int h = 1;
        while (r + h < area.rows && row_of[static_cast<std::size_t>(r + h)] == row_of[static_cast<std::size_t>(r)])
            ++h;
        return h;
    };
    std::vector<bool> taken(static_cast<std::size_t>(area.columns * area.rows), false);
    auto is_taken = [&](int c, int r) { return taken[static_cast<std::size_t>(r * area.columns + c)]; };
    auto take = [&](int c, int r, Cell cell) {
        taken[static_cast<std::size_t>(r * area.columns + c)] = true;
        at(c, r) = std::move(cell);
    };
    for (int r = 0; r < area.rows; ++r) {
        const int tr = row_of[static_cast<std::size_t>(r)];
        if (r > 0 && row_of[static_cast<std::size_t>(r - 1)] == tr)
            continue; // inside the block of the row above
        const int bh = block_height(r);
        for (int c = 0; c < area.columns; ++c) {
            const int tc = column_of[static_cast<std::size_t>(c)];
            if (c > 0 && column_of[static_cast<std::size_t>(c - 1)] == tc)
                continue;
            const int bw = block_width(c);
            const ShownCell& t = screen.cell(tc, tr);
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
            const Rgb under = mean_of_cell[static_cast<std::size_t>(r * area.columns + c)];
            const Rgb fg = reverse ? under : ink;
            const Rgb bg = reverse ? ink : under;
            const ScaledGlyph g = scaled_glyph(t.glyph, t.columns, bw);
            if (g.columns == 2 && (area.left + c + 1 >= cols || (c + 1 < area.columns && is_taken(c + 1, r)))) {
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
            if (!g.across.empty())
                for (int x = c + g.columns; x < c + bw; ++x)
                    if (!is_taken(x, r))
                        take(x, r, Cell{g.across, fg, bg, false});
            if (!g.down.empty())
                for (int y = r + 1; y < r + bh; ++y)
                    if (!is_taken(c, y))
                        take(c, y, Cell{g.down, fg, bg, false});
        }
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
        out += "\x1b[0m\x1b[H\x1b[2J";
    // What the terminal is known to be set to; unknown at the start.
    bool colours_known = false;
    Rgb fg = 0, bg = 0;
    bool underline = false;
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
                out += "\x1b[" + std::to_string(r + 1) + ';' + std::to_string(c + 2) + 'H';
                cursor_row = -1;
            } else if (r != cursor_row || c != cursor_col) {
                out += "\x1b[" + std::to_string(r + 1) + ';' + std::to_string(c + 1) + 'H';
                cursor_row = r;
                cursor_col = c;
            }
            const bool blank = cell.glyph == " " && !cell.underline;
            if (!colours_known || (!blank && cell.fg != fg)) {
                append_colour(out, "38", cell.fg);
                fg = cell.fg;
            }
            if (!colours_known || cell.bg != bg) {
                append_colour(out, "48", cell.bg);
                bg = cell.bg;
            }
            if (!colours_known || cell.underline != underline) {
                out += cell.underline ? "\x1b[4m" : "\x1b[24m";
                underline = cell.underline;
            }
            if (two_columns)
                out += " \x1b[" + std::to_string(r + 1) + ';' + std::to_string(c + 1) + 'H';
            colours_known = true;
            out += cell.glyph;
            // Only the picture's own one-column glyphs are sure to move the
            // cursor by one; after a character the position is set again.
            const bool one_column = blank || cell.glyph == upper_half_block;
            if (one_column && c + 1 < size.columns)
                ++cursor_col;
            else
                cursor_row = -1;
        }
    }
    m_shown.swap(m_next);
    m_valid = true;
    if (!out.empty())
        out += "\x1b[0m";
    return out;
}

} // namespace vantu::frontends
