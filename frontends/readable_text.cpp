// The console stream as a readable log: message lines only, each once.
#include "frontends/readable_text.h"

#include <optional>

#include "host/charset.h"
#include "host/console.h"
#include "host/log_language.h"

namespace vantu::frontends {

namespace {

constexpr char esc = '\x1B';
constexpr char bel = '\x07';
// Longer than any sequence the program writes: a run-away one is given up.
constexpr std::size_t max_parameter_bytes = 64;
// Lines kept for last_lines().
constexpr std::size_t history_lines = 64;

// How every program message begins.
constexpr std::string_view message_prefix = "[Vantu]: ";

bool is_parameter(unsigned char b) { return b >= 0x20 && b <= 0x3F; }
bool is_final(unsigned char b) { return b >= 0x40 && b <= 0x7E; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The line without its SGR sequences (the only sequences a line holds).
std::string plain_text(const std::string& line)
{
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != esc) {
            out.push_back(line[i]);
            continue;
        }
        while (i < line.size() && line[i] != 'm')
            ++i;
    }
    return out;
}

// True when two lines differ only in digits and blanks, and both hold a digit:
// one progress count following the other. Shift-JIS trail bytes are never
// digits or blanks, so the bytes can be compared in either charset.
bool same_progress(const std::string& a, const std::string& b)
{
    auto squeeze = [](const std::string& s, bool& digit) {
        std::string out;
        for (char c : s) {
            if (is_digit(c))
                digit = true;
            else if (c != ' ')
                out.push_back(c);
        }
        return out;
    };
    bool digit_a = false;
    bool digit_b = false;
    const std::string sa = squeeze(a, digit_a);
    const std::string sb = squeeze(b, digit_b);
    return digit_a && digit_b && sa == sb;
}

// The last number of a line over 10 (the tenth of a percent count), or -1
// when it holds no digit.
int tenth_of(const std::string& plain)
{
    const std::size_t last = plain.find_last_of("0123456789");
    if (last == std::string::npos)
        return -1;
    std::size_t first = last;
    while (first > 0 && is_digit(plain[first - 1]) && last - first < 8)
        --first;
    return std::stoi(plain.substr(first, last - first + 1)) / 10;
}

// The lines that only say that a phase of the run begins (after the prefix,
// in UTF-8): what a quiet log leaves out besides the progress.
constexpr std::string_view start_up_texts[] = {
    "[ESC] を押し続けると緊急停止できます.",
    "[ESC] で中止できます.",
    "試し読み中です.",
    "読み取り中です.",
    "ＢＭＰファイルを作成中です.",
    "点順次２４ビットフルカラーベタファイルを作成中です.",
};
// The end of the line saying that the preview picture of an earlier run is
// missing, as on every first run.
constexpr std::string_view preview_missing_text = " が見つかりません.";

bool ends_with(std::string_view s, std::string_view end)
{
    return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// The count of a cursor-movement sequence: its number, 1 when there is none.
int movement_count(const std::string& parameters)
{
    int n = 0;
    for (char c : parameters) {
        if (!is_digit(c))
            return 1;
        n = n * 10 + (c - '0');
        if (n > 1000)
            return 1000;
    }
    return n == 0 ? 1 : n;
}

bool is_control(unsigned char b) { return b < 0x20 || b == 0x7F; }

} // namespace

ReadableLog::ReadableLog(LogForm form) : m_form(form) { set_quiet(form.quiet); }

void ReadableLog::set_quiet(bool quiet)
{
    m_form.quiet = quiet;
    m_start_up.clear();
    if (!quiet)
        return;
    for (std::string_view text : start_up_texts)
        m_start_up.push_back(host::tx(text));
    m_start_up.push_back(host::tx(preview_missing_text));
}

void ReadableLog::complete_line()
{
    if (!m_line_has_text) {
        m_line.clear();
        return;
    }
    const std::string plain = plain_text(m_line);
    const bool same_row = m_have_last && m_last_clears == m_clears && m_last_row == m_line_row;
    const bool replaces = same_row && same_progress(m_last_plain, plain);
    // The line in the user's language: the catalog's text, with its own colours.
    const std::optional<std::string> translated = host::translation(plain);
    const std::string& coloured = translated ? *translated : m_line;
    std::string shown = translated ? plain_text(*translated) : plain;
    if (m_form.colours) {
        shown = coloured;
        if (coloured.find(esc) != std::string::npos)
            shown += "\x1b[m";
    }
    if (m_form.in_place && !m_form.quiet)
        write_in_place(shown, replaces);
    else
        hold(shown, plain, same_row, replaces);
    if (replaces && !m_history.empty()) {
        m_history.back() = shown;
    } else {
        m_history.push_back(shown);
        if (m_history.size() > history_lines)
            m_history.pop_front();
        ++m_lines_logged;
    }
    m_have_last = true;
    m_last_row = m_line_row;
    m_last_clears = m_clears;
    m_last_plain = plain;
    m_line.clear();
    m_line_has_text = false;
}

void ReadableLog::write_in_place(const std::string& shown, bool replaces)
{
    if (replaces && m_open) {
        m_out += "\r" + shown + m_form.erase_line;
    } else {
        if (m_open)
            m_out += "\n";
        m_out += shown;
    }
    m_open = true;
}

void ReadableLog::hold(const std::string& shown, const std::string& plain, bool same_row, bool replaces)
{
    if (m_held && same_row) {
        // The held line is written over: progress. Of a run of counts the
        // last of each tenth stays, and the last of the run.
        const bool tenth_ends = !replaces || m_held->tenth != tenth_of(plain);
        if (!m_form.quiet && tenth_ends)
            m_out += m_held->shown + "\n";
        m_held.reset();
    }
    write_held();
    m_held = Held{shown, plain, m_line_row, tenth_of(plain), replaces};
}

void ReadableLog::write_held()
{
    if (!m_held)
        return;
    if (!(m_form.quiet && m_held->count))
        write_line(m_held->shown, m_held->plain);
    m_held.reset();
}

void ReadableLog::write_line(const std::string& shown, const std::string& plain)
{
    if (m_form.quiet && plain.starts_with(message_prefix)) {
        const std::string_view text = std::string_view(plain).substr(message_prefix.size());
        for (std::size_t i = 0; i < m_start_up.size(); ++i) {
            const bool last = i + 1 == m_start_up.size(); // the preview file's, matched by its end
            if (last ? ends_with(text, m_start_up[i]) : text == m_start_up[i])
                return;
        }
    }
    m_out += shown + "\n";
}

void ReadableLog::take_drawn_message()
{
    if (!m_drawing || m_drawn.empty())
        return;
    // Screen drawing never ends a line: a line end means a message written
    // after the drawing, from its prefix on.
    const std::size_t start = m_drawn.find(message_prefix);
    m_line = start == std::string::npos ? m_drawn : m_drawn.substr(start);
    m_drawn.clear();
    if (plain_text(m_line).empty()) {
        m_line.clear();
        return;
    }
    m_line_has_text = true;
    m_line_row = m_row;
}

void ReadableLog::text_byte(char b)
{
    switch (b) {
    case '\r':
        take_drawn_message();
        complete_line();
        return;
    case '\n':
        take_drawn_message();
        complete_line();
        ++m_row;
        return;
    case bel:
        if (m_form.in_place && !m_drawing)
            m_out.push_back(bel);
        return;
    case '\t':
        break;
    default:
        if (static_cast<unsigned char>(b) < 0x20 || b == '\x7F')
            return; // no other control has a readable form
        break;
    }
    if (m_drawing) {
        m_drawn.push_back(b);
        return;
    }
    if (!m_line_has_text) {
        m_line_row = m_row;
        m_line_has_text = true;
    }
    m_line.push_back(b);
    if (b == ' ')
        split_message();
}

void ReadableLog::split_message()
{
    // A message that begins where another ends, on the same console line,
    // starts a line of the log of its own.
    if (m_line.size() <= message_prefix.size() || !ends_with(m_line, message_prefix))
        return;
    const std::string before = m_line.substr(0, m_line.size() - message_prefix.size());
    if (plain_text(before).find_first_not_of(' ') == std::string::npos)
        return;
    m_line = before;
    complete_line();
    // The two are one console line: the second does not write over the first.
    m_have_last = false;
    m_line = message_prefix;
    m_line_has_text = true;
    m_line_row = m_row;
}

void ReadableLog::sequence(char final_byte)
{
    if (!m_parameters.empty() && (m_parameters[0] == '>' || m_parameters[0] == '?'))
        return; // function-key line and cursor switches
    switch (final_byte) {
    case 'm':
        // Kept whatever the form: a line's colours go with it when it is
        // translated, and are taken out when the log shows none.
        (m_drawing ? m_drawn : m_line) += "\x1b[" + m_parameters + "m";
        return;
    case 'A':
        complete_line();
        m_row -= movement_count(m_parameters);
        return;
    case 'B':
        complete_line();
        m_row += movement_count(m_parameters);
        return;
    case 'H':
    case 'f':
        complete_line();
        m_drawing = true;
        m_drawn.clear();
        return;
    default:
        return; // erasing (K, J) and the rest change no line of the log
    }
}

std::string ReadableLog::feed(std::string_view bytes)
{
    m_out.clear();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        const auto b = static_cast<unsigned char>(c);
        if (c == host::user_text_mark) {
            m_user_text = !m_user_text;
            m_state = State::Text;
            continue;
        }
        if (m_user_text) {
            if (is_control(b))
                for (char e : host::control_bytes_written_out(std::string_view(&c, 1)))
                    text_byte(e);
            else
                text_byte(c);
            continue;
        }
        switch (m_state) {
        case State::Text:
            if (c == esc)
                m_state = State::Escape;
            else
                text_byte(c);
            break;
        case State::Escape:
            m_state = State::Text;
            if (c == '[') {
                m_parameters.clear();
                m_state = State::Csi;
            } else if (c == '*') {
                // The text screen is cleared: a fresh screen, messages again.
                complete_line();
                write_held();
                m_drawing = false;
                m_drawn.clear();
                m_row = 0;
                ++m_clears;
                m_have_last = false;
            } else if (c == 'M') {
                // Reverse line feed.
                complete_line();
                --m_row;
            } else if (b < 0x20 || b > 0x7E) {
                --i; // a lone ESC: the byte counts on its own
            }
            break;
        case State::Csi:
            if (is_parameter(b) && m_parameters.size() < max_parameter_bytes) {
                m_parameters.push_back(c);
            } else if (is_final(b)) {
                m_state = State::Text;
                sequence(c);
            } else {
                // Broken off: the sequence is dropped, the byte counts on its own.
                m_state = State::Text;
                --i;
            }
            break;
        }
    }
    // A held line that the cursor has left for a later line is not written
    // over (a count takes the cursor back up before its line end).
    if (m_held && m_row > m_held->row)
        write_held();
    return std::move(m_out);
}

std::string ReadableLog::end_line()
{
    m_out.clear();
    complete_line();
    write_held();
    if (m_open) {
        m_out += "\n";
        m_open = false;
    }
    return std::move(m_out);
}

std::deque<std::string> ReadableLog::last_lines(std::size_t count) const
{
    std::deque<std::string> out = m_history;
    while (out.size() > count)
        out.pop_front();
    return out;
}

} // namespace vantu::frontends
