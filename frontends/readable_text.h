// The console stream as a readable log for standard error.
//
// The console stream is written for the PC-98's text screen: messages ended by
// CR LF, progress lines that the next line overwrites (the cursor goes back up
// onto them), the framing panel and the help page drawn with cursor addressing,
// and PC-98-only codes (ESC * clears the screen, ESC [> switches the function-key
// line and the cursor). The log keeps only the message lines: each one once, in
// order, whole, in the console charset as it comes. Text drawn after a cursor
// addressing sequence (the panel, the help page) is screen drawing and stays out
// of the log until the text screen is cleared; a message written while the
// panel is up (a line end after the drawing) is logged from its "[Vantu]: " on.
//
// On a terminal the colours (SGR sequences) stay, and a line that the program
// writes over the line before it and that differs from it only in its digits
// and blanks (a progress count) replaces it in place: carriage return, the new
// line, erase to its end. Anywhere else the log is plain whole lines, each
// ended by LF, with no escape byte at all.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace vantu::frontends {

class ReadableLog {
public:
    // `on_terminal`: standard error is a terminal (colours, progress in place).
    explicit ReadableLog(bool on_terminal) : m_on_terminal(on_terminal) {}

    // The log bytes for the next piece of the console stream. Escape sequences
    // split between two pieces are held back until their end arrives; a line is
    // given out once it is complete (the cursor leaves it).
    std::string feed(std::string_view console_bytes);
    // Completes the line being written and ends the log's last line (on a
    // terminal it is left open for a replacement until then), so that whatever
    // comes next on standard error starts a line of its own. The log goes on
    // afterwards.
    std::string end_line();

    // The last lines of the log, at most `count`, oldest first, each without
    // its LF (replaced progress lines count once, as they were last shown).
    std::deque<std::string> last_lines(std::size_t count) const;
    // Lines logged so far (a replacement in place does not count).
    std::size_t lines_logged() const { return m_lines_logged; }

private:
    enum class State {
        Text,       // ordinary characters
        Escape,     // after ESC
        Csi,        // after ESC [: parameters until the final byte
    };
    void text_byte(char b);
    void sequence(char final_byte);
    void complete_line();
    void take_drawn_message();

    bool m_on_terminal;            // colours and replacement in place
    State m_state = State::Text;   // where the reader stands
    std::string m_parameters;      // parameter bytes of the sequence being read
    bool m_drawing = false;        // cursor addressing seen: screen drawing, not log
    std::string m_drawn;           // what was drawn since the last cursor addressing
    int m_row = 0;                 // the console cursor's line, relative to the last clear
    int m_clears = 0;              // text-screen clears so far
    std::string m_line;            // the line being written (with its SGR sequences)
    bool m_line_has_text = false;  // m_line holds a character, not only SGR
    int m_line_row = 0;            // the console line m_line is written on
    std::string m_out;             // log bytes of the current feed()
    bool m_open = false;           // on a terminal: the last line is written without its LF
    bool m_have_last = false;      // a line has been logged since the last clear
    int m_last_row = 0;            // the console line of the last logged line
    int m_last_clears = 0;         // m_clears when it was logged
    std::string m_last_plain;      // its text without SGR sequences
    std::deque<std::string> m_history; // the last lines logged, as shown
    std::size_t m_lines_logged = 0;    // lines logged so far
};

} // namespace vantu::frontends
