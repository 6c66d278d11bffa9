// The terminal front end: the virtual screen drawn in the terminal the program
// runs in, keys read from it.
//
// Until open() the terminal is left as it is (the console stream goes to
// standard error as readable text, by the wiring) and keys typed there reach
// the keyboard line by line. open() takes it: keys one by one with the
// terminal's own signals kept (Ctrl+C is SIGINT), the alternate screen, no
// cursor, and the composed screen drawn there (TerminalPicture), redrawn when
// the display changes (at most terminal_frames_per_second times a second) and
// when the terminal is resized. Changes are announced through display_changed();
// as long as none has been, every frame is looked at for changes. close() gives
// everything back (the wiring then shows the log's last lines). Stopped from
// outside, it gives the terminal back first and takes it again, redrawn, when
// the run continues (terminal_stops.h).
#pragma once

#include <signal.h>
#include <termios.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "frontends/front_end.h"
#include "frontends/key_feed.h"
#include <chrono>
#include "frontends/shown_screen.h"
#include "frontends/terminal_stops.h"
#include "frontends/terminal_abilities.h"
#include "frontends/terminal_picture.h"
#include "frontends/worker_thread.h"

namespace vantu::frontends {

// Redraws per second at most; the framing screen's outline moves every retrace.
inline constexpr int terminal_frames_per_second = 20;
// While no key has been pressed for a while (keys_recently_pressed): one
// redraw per idle_redraw_frames frames of the PC-98 (6.3 a second).
inline constexpr std::chrono::microseconds terminal_idle_frame{idle_redraw_frames * 17724};

class TerminalFrontEnd final : public FrontEnd, private ScreenHolder {
public:
    // Starts feeding keys typed on the terminal (when standard input is one);
    // draws with what `abilities` says the terminal can do.
    TerminalFrontEnd(machine::Pc98Machine& m, const TerminalAbilities& abilities);
    ~TerminalFrontEnd() override;

    // Takes the terminal. False when standard input or standard error is no
    // terminal, the terminal has no cursor addressing, or its mode cannot be
    // set; the terminal is then left as it was.
    bool open() override;
    // Gives the terminal back (mode, cursor, colours, main screen). Safe to
    // call twice.
    void close() override;
    void display_changed() override;

private:
    void render_loop();
    void draw();
    void wake();
    void give_back_for_stop() override;
    void take_after_stop() override;

    machine::Pc98Machine& m_machine;      // the screen shown, the keyboard fed
    KeyFeed m_keys;                       // keys typed on the terminal
    std::mutex m_open_lock;               // serialises open() and close()
    bool m_taken = false;                 // the terminal is ours
    bool m_closed = false;                // close() has run
    termios m_saved{};                    // the terminal's mode before open()
    termios m_raw{};                      // the mode open() set
    std::mutex m_draw_lock;               // one writer of the screen at a time: drawing, a stop, a continue
    bool m_given_back = false;            // stopped from outside: the screen is not ours
    struct sigaction m_saved_winch{};     // the SIGWINCH handler before open()
    int m_wake[2] = {-1, -1};             // pipe that wakes the drawing thread
    std::atomic<bool> m_changed{false};   // the display changed since the last draw
    std::atomic<bool> m_notified{false};  // display_changed() has been called: changes are announced
    std::atomic<bool> m_stop{false};      // the drawing thread is to end
    WorkerThread m_render;                // the drawing thread
    TerminalAbilities m_abilities;        // what the terminal can do
    std::unique_ptr<ShownScreen> m_screen; // the screen as last read
    TerminalPicture m_picture;            // what the terminal shows
};

} // namespace vantu::frontends
