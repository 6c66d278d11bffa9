// The PC-98 text screen.
#include "machine/text_screen.h"

#include <algorithm>
#include <cstring>

#include "host/charset.h"

namespace vantu::machine {

namespace {
// Keeps the text screen as two parallel byte arrays, two bytes per cell in row order. Writes
// through the class end in put(), which stores code and attribute together; only the scrolls move
// bytes themselves, whole rows at a time, and then blank the row left free. Text is read from
// code() through character() to cell_text() and row_text(). Rows and columns outside the screen
// are ignored or clamped, so a caller need not check them first.
constexpr std::size_t ROW_BYTES = 2 * text_columns;
}

TextScreen::TextScreen() { blank_rows(0, text_rows); }

uint16_t TextScreen::code(int row, int col) const
{
    if (!inside(row, col))
        return blank_cell;
    // The low byte comes first: row 1, column 2 is cell 82, so its code is in bytes 164 and 165.
    const std::size_t at = 2 * static_cast<std::size_t>(row * text_columns + col);
    return static_cast<uint16_t>(m_codes[at] | (m_codes[at + 1] << 8));
}

uint8_t TextScreen::attribute(int row, int col) const
{
    if (!inside(row, col))
        return attr_default;
    return m_attributes[2 * static_cast<std::size_t>(row * text_columns + col)];
}

void TextScreen::put(int row, int col, uint16_t cell, uint8_t attr)
{
    if (!inside(row, col))
        return;
    const std::size_t at = 2 * static_cast<std::size_t>(row * text_columns + col);
    m_codes[at] = static_cast<uint8_t>(cell & 0xFF);
    m_codes[at + 1] = static_cast<uint8_t>(cell >> 8);
    m_attributes[at] = attr;
    m_attributes[at + 1] = 0;
}

void TextScreen::blank(int row, int first_col, int last_col)
{
    // Only the columns are clamped; for a row outside the screen put() drops each cell.
    first_col = std::max(first_col, 0);
    last_col = std::min(last_col, text_columns);
    for (int c = first_col; c < last_col; ++c)
        put(row, c, blank_cell, attr_default);
}

void TextScreen::blank_rows(int first, int last)
{
    for (int r = std::max(first, 0); r < std::min(last, text_rows); ++r)
        blank(r, 0, text_columns);
}

void TextScreen::scroll_up(int top, int bottom)
{
    top = std::max(top, 0);
    bottom = std::min(bottom, text_rows);
    if (bottom - top < 1)
        return;
    const std::size_t from = ROW_BYTES * static_cast<std::size_t>(top + 1);
    const std::size_t to = ROW_BYTES * static_cast<std::size_t>(top);
    // bottom is exclusive: 0 and 25 move 24 rows, 3840 bytes. A region of one row moves nothing
    // and is just blanked.
    const std::size_t n = ROW_BYTES * static_cast<std::size_t>(bottom - top - 1);
    std::memmove(m_codes.data() + to, m_codes.data() + from, n);
    std::memmove(m_attributes.data() + to, m_attributes.data() + from, n);
    blank(bottom - 1, 0, text_columns);
}

void TextScreen::scroll_down(int top, int bottom)
{
    top = std::max(top, 0);
    bottom = std::min(bottom, text_rows);
    if (bottom - top < 1)
        return;
    const std::size_t from = ROW_BYTES * static_cast<std::size_t>(top);
    const std::size_t to = ROW_BYTES * static_cast<std::size_t>(top + 1);
    const std::size_t n = ROW_BYTES * static_cast<std::size_t>(bottom - top - 1);
    // The two ranges overlap whenever more than one row moves, so memcpy would not do.
    std::memmove(m_codes.data() + to, m_codes.data() + from, n);
    std::memmove(m_attributes.data() + to, m_attributes.data() + from, n);
    blank(top, 0, text_columns);
}

void TextScreen::set_cursor(int row, int col)
{
    m_cursor_row = std::clamp(row, 0, text_rows - 1);
    m_cursor_col = std::clamp(col, 0, text_columns - 1);
}

// Only raises the count: row 4 makes it at least 5, and a later row 2 leaves it there.
void TextScreen::note_row_used(int row) { m_used_rows = std::clamp(std::max(m_used_rows, row + 1), 0, text_rows); }

std::string TextScreen::cell_text(int row, int col) const
{
    const CellChar c = character(row, col);
    if (c.part == CellChar::Part::Blank)
        return std::string(1, ' ');
    std::string out;
    if (c.part != CellChar::Part::RightHalf)
        host::utf8_append(out, c.code_point);
    return out;
}

std::string TextScreen::row_text(int row) const
{
    std::string out;
    for (int c = 0; c < text_columns; ++c)
        out += cell_text(row, c);
    // In an all-blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
    // string is erased.
    out.erase(out.find_last_not_of(' ') + 1);
    return out;
}

} // namespace vantu::machine
