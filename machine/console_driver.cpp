// The PC-98 console: the console stream into the text screen.
#include "machine/console_driver.h"

#include <algorithm>
#include <vector>

#include "machine/jis_code.h"

namespace vantu::machine {

namespace {

constexpr uint8_t ESC = 0x1B;
constexpr std::size_t MAX_PARAM_BYTES = 32;    // longer parameter lists make the sequence ignored
constexpr int MAX_PARAM = 9999;                // larger numbers are taken as this
constexpr int FUNCTION_KEY_ROW = text_rows - 1; // line 25
constexpr uint8_t FUNCTION_KEY_LABEL = attr_default | attr_reverse;
constexpr int FUNCTION_KEY_LABEL_WIDTH = 6;
// First column of each of the ten labels: f1-f5, a gap, f6-f10.
constexpr int FUNCTION_KEY_LABELS[10] = {6, 13, 20, 27, 34, 42, 49, 56, 63, 70};

// Length of the UTF-8 sequence a lead byte begins (0: not a lead byte).
std::size_t utf8_length(uint8_t b)
{
    // C0 and C1 could only begin overlong forms and F5 upward would pass U+10FFFF, so none of them
    // counts as a lead byte; neither does a continuation byte 80-BF.
    if (b >= 0xC2 && b <= 0xDF)
        return 2;
    if (b >= 0xE0 && b <= 0xEF)
        return 3;
    if (b >= 0xF0 && b <= 0xF4)
        return 4;
    return 0;
}

} // namespace

// The function-key line is drawn only if the screen already has it switched on; otherwise row 24
// is left as it is.
ConsoleDriver::ConsoleDriver(TextScreen& screen) : m_screen(screen)
{
    if (m_screen.function_keys_shown())
        draw_function_keys();
}

// Both charsets meet in sjis_byte, which hands each byte to the handler for the current parser
// state; from there characters reach character() and control codes reach control(). All progress
// is kept in members, so a call may end in the middle of a character or an escape sequence and the
// next call goes on from there.
void ConsoleDriver::input(std::string_view bytes, host::Charset charset)
{
    for (char ch : bytes) {
        const auto b = static_cast<uint8_t>(ch);
        if (charset == host::Charset::Utf8)
            utf8_byte(b);
        else
            sjis_byte(b);
    }
}

// Gathers one UTF-8 character and passes its Shift-JIS form on byte by byte. For example E3 sets
// the length to 3, 81 and 82 complete it, and the converted bytes 82 A0 go to sjis_byte. ASCII
// skips the buffer, so ESC and control codes act at once.
void ConsoleDriver::utf8_byte(uint8_t b)
{
    if (!m_utf8.empty()) {
        if ((b & 0xC0) == 0x80) {
            m_utf8 += static_cast<char>(b);
            if (m_utf8.size() == m_utf8_length) {
                for (char s : host::utf8_to_sjis(m_utf8))
                    sjis_byte(static_cast<uint8_t>(s));
                m_utf8.clear();
            }
            return;
        }
        // A character broken off: shown as "?", and this byte starts afresh.
        m_utf8.clear();
        // There is no return after this, so a byte that broke a character off, such as ESC or a
        // new lead byte, still has its own effect below.
        sjis_byte('?');
    }
    if (b < 0x80) {
        sjis_byte(b);
    } else if (std::size_t n = utf8_length(b)) {
        m_utf8 = std::string(1, static_cast<char>(b));
        m_utf8_length = n;
    } else {
        sjis_byte('?');
    }
}

void ConsoleDriver::sjis_byte(uint8_t b)
{
    switch (m_state) {
    case State::Escape: escape_byte(b); break;
    case State::Csi: csi_byte(b); break;
    case State::Text: text_byte(b); break;
    }
}

// Pairs up Shift-JIS bytes and turns them into screen cells. A cell holds the second JIS byte in
// its high half and the first byte less 0x20 in its low half: 82 A0 is JIS 2422, which becomes
// cell 0x2204. Single bytes go to the screen unchanged as half-width cells.
void ConsoleDriver::text_byte(uint8_t b)
{
    if (m_sjis_lead != 0) {
        const uint8_t lead = m_sjis_lead;
        // Cleared before the trail is checked, so a broken pair can't leave the lead waiting to
        // claim a later byte.
        m_sjis_lead = 0;
        if (sjis_trail_byte(b)) {
            const uint16_t jis = sjis_to_jis(lead, b);
            const uint8_t row = jis >> 8;
            const auto cell = static_cast<uint16_t>(((jis & 0xFF) << 8) | static_cast<uint8_t>(row - 0x20));
            character(cell, !jis_half_width_row(row));
            return;
        }
        // A lead byte without its trail is dropped; this byte stands alone.
    }
    if (b == ESC) {
        m_state = State::Escape;
    } else if (b < 0x20) {
        control(b);
    } else if (b == 0x7F) {
        // DEL shows nothing.
    } else if (sjis_lead_byte(b)) {
        m_sjis_lead = b;
    } else {
        character(b, false);
    }
}

void ConsoleDriver::escape_byte(uint8_t b)
{
    // Text is the default outcome, so each sequence of one byte after ESC ends here by itself;
    // only "[" and a second ESC set another state.
    m_state = State::Text;
    switch (b) {
    case '[':
        m_state = State::Csi;
        m_params.clear();
        m_params_overflow = false;
        break;
    case '*':
        // erase_display(2) leaves the cursor where it is, so it has to be sent home separately.
        erase_display(2);
        m_screen.set_cursor(0, 0);
        break;
    case 'M': reverse_line_feed(); break;
    case 'D': line_feed(); break;
    case 'E':
        control('\r');
        line_feed();
        break;
    case ESC: m_state = State::Escape; break; // a new sequence begins
    default:
        // Unknown: the sequence ends here. A control byte still acts.
        if (b < 0x20)
            control(b);
        break;
    }
}

// Collects bytes 20-3F until a final byte 40-7E arrives. A sequence that is too long is still read
// up to its final byte and then dropped, so its tail doesn't show up as text.
void ConsoleDriver::csi_byte(uint8_t b)
{
    if (b >= 0x20 && b <= 0x3F) { // parameters and intermediates
        if (m_params.size() < MAX_PARAM_BYTES)
            m_params += static_cast<char>(b);
        else
            m_params_overflow = true;
        return;
    }
    // The state must be Text before the stray byte below goes back through sjis_byte; in state Csi
    // it would return here and recurse without end.
    m_state = State::Text;
    if (b >= 0x40 && b <= 0x7E) {
        if (!m_params_overflow)
            csi_final(b);
        return;
    }
    // Anything else breaks the sequence off and is taken as it stands.
    sjis_byte(b);
}

// Parses the stored bytes afresh on each call: "5;;12" gives 5, -1, 12, and no bytes at all give a
// single -1, so the result has at least one element. The first digit lifts -1 to 0 before it is
// added. Capping after each digit keeps the arithmetic small, at most 9999 * 10 + 9, however many
// digits come.
std::vector<int> ConsoleDriver::params() const
{
    // Numbers separated by ";", after an optional ">"; an empty one is -1.
    std::vector<int> out{-1};
    for (std::size_t p = !m_params.empty() && m_params[0] == '>' ? 1 : 0; p < m_params.size(); ++p) {
        const char c = m_params[p];
        if (c == ';')
            out.push_back(-1);
        else if (c >= '0' && c <= '9')
            out.back() = std::min(std::max(out.back(), 0) * 10 + (c - '0'), MAX_PARAM);
    }
    return out;
}

// An explicit 0 is returned as 0, not as the fallback; callers for which 0 means 1 must raise it
// themselves.
int ConsoleDriver::param(std::size_t i, int fallback) const
{
    const std::vector<int> all = params();
    return i < all.size() && all[i] >= 0 ? all[i] : fallback;
}

// Runs a complete sequence. Those that place the cursor clear m_wrap_pending, since otherwise the
// next character would wrap away from the new position. Positions are clamped to the screen and to
// last_row(), which keeps the cursor off the function-key line while it is shown.
void ConsoleDriver::csi_final(uint8_t f)
{
    const bool private_mode = !m_params.empty() && m_params[0] == '>';
    if (private_mode) {
        if (f != 'h' && f != 'l')
            return;
        const bool hide = f == 'h';
        const int what = param(0, 0);
        if (what == 1)
            show_function_keys(!hide);
        else if (what == 5)
            m_screen.set_cursor_shown(!hide);
        return;
    }
    // The ">" forms have returned by now, so a "?" or a space among the parameters drops the
    // sequence instead of letting it run as a plain one.
    if (m_params.find_first_not_of("0123456789;") != std::string::npos)
        return; // other private or intermediate forms are not ours
    const int row = m_screen.cursor_row();
    const int col = m_screen.cursor_col();
    // Both a missing count and a count of 0 move by one: ESC [ A and ESC [ 0 A are the same.
    const int n = std::max(param(0, 1), 1);
    switch (f) {
    case 'H':
    case 'f':
        m_wrap_pending = false;
        // The stream counts from 1 and the screen from 0. ESC [ H goes to row 0, column 0; ESC [
        // 99;200 H with the function keys shown goes to row 23, column 79.
        m_screen.set_cursor(std::clamp(param(0, 1), 1, last_row() + 1) - 1,
                            std::clamp(param(1, 1), 1, text_columns) - 1);
        break;
    case 'A':
        m_wrap_pending = false;
        m_screen.set_cursor(std::max(row - n, 0), col);
        break;
    case 'B':
        m_wrap_pending = false;
        m_screen.set_cursor(std::min(row + n, last_row()), col);
        break;
    case 'C':
        m_wrap_pending = false;
        m_screen.set_cursor(row, std::min(col + n, text_columns - 1));
        break;
    case 'D':
        m_wrap_pending = false;
        m_screen.set_cursor(row, std::max(col - n, 0));
        break;
    case 'J':
        erase_display(param(0, 0));
        // Only the full erase moves the cursor home; forms 0 and 1 leave it in place.
        if (param(0, 0) == 2)
            m_screen.set_cursor(0, 0);
        break;
    case 'K': erase_line(param(0, 0)); break;
    case 'm': select_attributes(); break;
    case 's':
        m_saved_row = row;
        m_saved_col = col;
        break;
    case 'u':
        m_wrap_pending = false;
        // The function-key line may have come on since the position was saved, so a saved row 24
        // is pulled up to row 23.
        m_screen.set_cursor(std::min(m_saved_row, last_row()), m_saved_col);
        break;
    default: break;
    }
}

void ConsoleDriver::select_attributes()
{
    // Every sequence starts from the default attribute.
    uint8_t a = attr_default;
    // Colour bits of the attribute for colour n (1 red, 2 green, 4 blue).
    auto colour = [](int n) {
        // The three bits of n mix the colours: 3 has bits 1 and 2 and gives red plus green, 7
        // gives all three, 0 none.
        return static_cast<uint8_t>((n & 4 ? attr_blue : 0) | (n & 1 ? attr_red : 0) | (n & 2 ? attr_green : 0));
    };
    // Parameters act from left to right, and a 0 or an empty one discards those before it: "7;0;4"
    // leaves only the underline. The colour cases keep the low five bits, so a later colour
    // replaces an earlier one but not the blink or underline.
    for (int v : params()) {
        if (v <= 0)
            a = attr_default;
        else if (v == 2)
            a |= attr_vline;
        else if (v == 4)
            a |= attr_underline;
        else if (v == 5)
            a |= attr_blink;
        else if (v == 7)
            a |= attr_reverse;
        else if (v == 8)
            a &= static_cast<uint8_t>(~attr_visible);
        else if (v >= 30 && v <= 37)
            a = static_cast<uint8_t>((a & 0x1F) | colour(v - 30));
        else if (v >= 40 && v <= 47)
            a = static_cast<uint8_t>((a & 0x1F) | attr_reverse | colour(v - 40));
    }
    m_attribute = a;
}

void ConsoleDriver::control(uint8_t c)
{
    const int row = m_screen.cursor_row();
    const int col = m_screen.cursor_col();
    switch (c) {
    case '\a': ++m_bells; break;
    case '\b':
        m_wrap_pending = false;
        // At column 0 the cursor stays; it doesn't go back to the line above.
        m_screen.set_cursor(row, std::max(col - 1, 0));
        break;
    case '\t':
        m_wrap_pending = false;
        // From column 3 this gives 8 and from 8 it gives 16. Columns 72 to 79 would give 80 and
        // are held at 79.
        m_screen.set_cursor(row, std::min((col / 8 + 1) * 8, text_columns - 1));
        break;
    case '\n': line_feed(); break;
    case '\r':
        m_wrap_pending = false;
        m_screen.set_cursor(row, 0);
        break;
    default: break;
    }
}

// Call this before a cell is overwritten or a line is erased from its middle, because it reads the
// old contents to find the partner half. Both halves must match before anything is blanked, so an
// unrelated neighbour is left alone.
void ConsoleDriver::unpair(int row, int col)
{
    // Writing over one half of a full-width character blanks its other half.
    const CellChar here = m_screen.character(row, col);
    if (here.part == CellChar::Part::RightHalf && m_screen.character(row, col - 1).part == CellChar::Part::LeftHalf)
        m_screen.blank(row, col - 1, col);
    else if (here.part == CellChar::Part::LeftHalf &&
             m_screen.character(row, col + 1).part == CellChar::Part::RightHalf)
        m_screen.blank(row, col + 1, col + 2);
}

// Writes one character and moves the cursor. The wrap is put off until another character comes, so
// a line of exactly 80 columns followed by CR and LF advances one row, not two.
void ConsoleDriver::character(uint16_t cell, bool full_width)
{
    if (m_wrap_pending) {
        m_wrap_pending = false;
        // line_feed() keeps the column, so the return to column 0 has to be done here.
        m_screen.set_cursor(m_screen.cursor_row(), 0);
        line_feed();
    }
    // At column 79 the right half would need column 80. The last cell is blanked, after its own
    // partner half is dealt with, and the character starts the next row.
    if (full_width && m_screen.cursor_col() == text_columns - 1) {
        unpair(m_screen.cursor_row(), text_columns - 1);
        m_screen.blank(m_screen.cursor_row(), text_columns - 1, text_columns);
        m_screen.set_cursor(m_screen.cursor_row(), 0);
        line_feed();
    }
    // Read only now, because either wrap above may have moved the cursor or scrolled the screen.
    const int row = m_screen.cursor_row();
    const int col = m_screen.cursor_col();
    const int width = full_width ? 2 : 1;
    for (int k = 0; k < width; ++k)
        unpair(row, col + k);
    m_screen.put(row, col, cell, m_attribute);
    if (full_width)
        m_screen.put(row, col + 1, static_cast<uint16_t>(cell | 0x8000), m_attribute);
    m_screen.note_row_used(row);
    // A full-width character at column 78 fills 78 and 79. The cursor then rests on 79 with the
    // wrap pending, as it can't stand on column 80.
    if (col + width >= text_columns) {
        m_screen.set_cursor(row, text_columns - 1);
        m_wrap_pending = true;
    } else {
        m_screen.set_cursor(row, col + width);
    }
}

// Zero-based: 23 while the function-key line is shown, 24 otherwise. Scrolling and the whole-row
// erases use this value plus one as their exclusive end, which leaves the function-key line out.
int ConsoleDriver::last_row() const { return m_screen.function_keys_shown() ? text_rows - 2 : text_rows - 1; }

void ConsoleDriver::line_feed()
{
    m_wrap_pending = false;
    const int row = m_screen.cursor_row();
    // On the bottom row the text scrolls and the cursor stays put; elsewhere the cursor moves and
    // nothing scrolls. The column is kept in both cases.
    if (row >= last_row())
        m_screen.scroll_up(0, last_row() + 1);
    else
        m_screen.set_cursor(row + 1, m_screen.cursor_col());
}

void ConsoleDriver::reverse_line_feed()
{
    m_wrap_pending = false;
    const int row = m_screen.cursor_row();
    if (row <= 0) {
        m_screen.scroll_down(0, last_row() + 1);
        // Scrolling down pushes the text one row lower, so the row at index used_rows() is noted
        // too, at most the last console row.
        m_screen.note_row_used(std::min(m_screen.used_rows(), last_row()));
    } else {
        m_screen.set_cursor(row - 1, m_screen.cursor_col());
    }
}

// Forms 0 and 1 let erase_line() treat the cursor's row and blank the other rows whole. From row
// 10 with the function keys shown, form 0 blanks the rest of row 10 and rows 11 to 23. The cursor
// doesn't move in any form.
void ConsoleDriver::erase_display(int how)
{
    const int row = m_screen.cursor_row();
    switch (how) {
    case 0:
        erase_line(0);
        m_screen.blank_rows(row + 1, last_row() + 1);
        break;
    case 1:
        m_screen.blank_rows(0, row);
        erase_line(1);
        break;
    case 2:
        m_wrap_pending = false;
        m_screen.blank_rows(0, last_row() + 1);
        m_screen.note_cleared();
        break;
    default: break;
    }
}

// The cursor's own cell is erased in both partial forms. It may be half of a full-width character,
// so unpair() runs first to blank the other half outside the erased range. Erasing the whole line
// takes both halves anyway.
void ConsoleDriver::erase_line(int how)
{
    m_wrap_pending = false;
    const int row = m_screen.cursor_row();
    const int col = m_screen.cursor_col();
    switch (how) {
    case 0:
        unpair(row, col);
        m_screen.blank(row, col, text_columns);
        break;
    case 1:
        unpair(row, col);
        m_screen.blank(row, 0, col + 1);
        break;
    case 2: m_screen.blank(row, 0, text_columns); break;
    default: break;
    }
}

void ConsoleDriver::show_function_keys(bool shown)
{
    // Asking for the present state changes nothing, so a repeated show neither scrolls nor
    // redraws.
    if (shown == m_screen.function_keys_shown())
        return;
    if (shown) {
        // Line 25 becomes the function-key line; text on it moves up first.
        if (m_screen.cursor_row() == FUNCTION_KEY_ROW) {
            // This scrolls all 25 rows while row 24 is still text, then moves the cursor up with
            // its line to row 23. If the cursor is elsewhere nothing scrolls, and row 24 is
            // overwritten by the labels.
            m_screen.scroll_up(0, text_rows);
            m_screen.set_cursor(FUNCTION_KEY_ROW - 1, m_screen.cursor_col());
        }
        m_screen.set_function_keys_shown(true);
        draw_function_keys();
    } else {
        m_screen.set_function_keys_shown(false);
        m_screen.blank_rows(FUNCTION_KEY_ROW, text_rows);
    }
}

void ConsoleDriver::draw_function_keys()
{
    // Blanking the whole row first clears old text from the gaps between the labels. Each label is
    // then six blank cells in reverse video; the last covers columns 70 to 75.
    m_screen.blank_rows(FUNCTION_KEY_ROW, text_rows);
    for (int first : FUNCTION_KEY_LABELS)
        for (int c = first; c < first + FUNCTION_KEY_LABEL_WIDTH; ++c)
            m_screen.put(FUNCTION_KEY_ROW, c, blank_cell, FUNCTION_KEY_LABEL);
}

} // namespace vantu::machine
