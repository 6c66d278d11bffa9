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
// A line that the program writes over the line before it and that differs
// from it only in its digits and blanks is a progress count. On a terminal the
// colours (SGR sequences) stay, and a count replaces the one before it in
// place: carriage return, the new line, erase to its end. Anywhere else the log
// is whole lines, each ended by LF, and of one run of counts it keeps the last
// count of every tenth (the counts run in percent: 90, 80, ... 10, then the
// last), so a pipe gets a few lines a pass, not one a percent. Two messages
// that the console writes on one line ("...です.[Vantu]: ...") are two lines.
//
// Quiet (--quiet) leaves out every progress line (a line the next one writes
// over: the counts and a pass's announcement before its first count) and the
// start-up lines that only say a phase begins; questions, refusals, faults and
// the last message stay.
//
// A user's text (a path, a command-line word: host::user_text, between
// host::user_text_marks) is shown as it is, except its control bytes, which are
// written out (\e for ESC, \x07 for BEL), on a terminal as anywhere else: a name
// never colours, moves or clears anything.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantu::frontends {

// How the log is written.
struct LogForm {
    bool in_place = false; // progress counts replace each other in place (a terminal)
    bool colours = false;  // SGR sequences stay (a terminal that shows colours)
    bool quiet = false;    // no progress and no start-up lines
    std::string erase_line = "\x1b[K"; // erases to the end of the line (in place)
};

class ReadableLog {
public:
    // `on_terminal`: standard error is a terminal (colours, progress in place).
    explicit ReadableLog(bool on_terminal) : ReadableLog(LogForm{on_terminal, on_terminal, false, "\x1b[K"}) {}
    explicit ReadableLog(LogForm form);

    // Leaves out the progress and start-up lines from now on (or no longer).
    void set_quiet(bool quiet);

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
    // A completed line held back on the way to the log (not in place).
    struct Held {
        std::string shown; // as it is to be written, without its LF
        std::string plain; // its text without SGR sequences
        int row = 0;       // its console line
        int tenth = -1;    // its last number / 10; -1 without one
        bool count = false; // it replaced the count before it: a progress count
    };
    void complete_line();
    void split_message();
    void take_drawn_message();
    void write_in_place(const std::string& shown, bool replaces);
    void hold(const std::string& shown, const std::string& plain, bool same_row, bool replaces);
    void write_held();
    void write_line(const std::string& shown, const std::string& plain);

    LogForm m_form;                // how the log is written
    std::optional<Held> m_held;    // the last line, until it is known not to be written over
    State m_state = State::Text;   // where the reader stands
    std::string m_parameters;      // parameter bytes of the sequence being read
    bool m_drawing = false;        // cursor addressing seen: screen drawing, not log
    bool m_user_text = false;      // inside a user's text (between two marks)
    std::string m_drawn;           // what was drawn since the last cursor addressing
    int m_row = 0;                 // the console cursor's line, relative to the last clear
    int m_clears = 0;              // text-screen clears so far
    std::string m_line;            // the line being written (with its SGR sequences)
    bool m_line_has_text = false;  // m_line holds a character, not only SGR
    int m_line_row = 0;            // the console line m_line is written on
    std::string m_out;             // log bytes of the current feed()
    bool m_open = false;           // in place: the last line is written without its LF
    bool m_have_last = false;      // a line has been logged since the last clear
    int m_last_row = 0;            // the console line of the last logged line
    int m_last_clears = 0;         // m_clears when it was logged
    std::string m_last_plain;      // its text without SGR sequences
    std::vector<std::string> m_start_up; // the start-up texts after the prefix, in the console charset
    std::deque<std::string> m_history; // the last lines logged, as shown
    std::size_t m_lines_logged = 0;    // lines logged so far
};

} // namespace vantu::frontends
