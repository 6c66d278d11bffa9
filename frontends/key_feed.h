// Keys typed on the controlling terminal, fed into the virtual keyboard.
//
// A thread reads standard input, decodes the terminal's key sequences
// (TerminalKeyDecoder) and presses the keys on the machine's keyboard. The
// terminal front end runs it for the whole run; the window runs it until its
// window opens, so that a question asked before the screen is up can be
// answered on the terminal. While it runs the terminal gives each key at once,
// without echo and without waiting for Return (as the PC-98 reads a key), with
// its signal keys kept (Ctrl+C is SIGINT) except the one that would stop the
// program with the terminal in that mode (suspend); stop() gives the terminal
// its mode back. A stop from outside gives the terminal back first, and the
// run takes it again when it continues (terminal_stops.h).
#pragma once

#include <signal.h>
#include <termios.h>

#include <atomic>
#include <chrono>
#include <mutex>

#include "frontends/key_mapping.h"
#include "frontends/terminal_stops.h"
#include "frontends/worker_thread.h"

namespace vantu::machine {
class Pc98Machine;
}

namespace vantu::frontends {

class KeyFeed {
public:
    explicit KeyFeed(machine::Pc98Machine& m) : m_machine(m) {}
    ~KeyFeed() { stop(); }
    KeyFeed(const KeyFeed&) = delete;
    KeyFeed& operator=(const KeyFeed&) = delete;

    // Starts reading standard input, keys one by one. False (and nothing
    // started) when standard input is no terminal or the thread cannot be made;
    // true when already running. The terminal's mode is set only when the
    // program is in its foreground (a background run would be stopped for it)
    // and only the first time.
    bool start();
    // Stops reading and waits (a bounded time) for the thread, then gives the
    // terminal back the mode it had before start(); safe to call twice and when
    // not started.
    void stop();
    // The screen holder that gives its screen back for a stop and takes it
    // again after (the terminal front end); null for none.
    void set_screen_holder(ScreenHolder* holder);

private:
    void run();
    void set_key_mode();
    void restore_mode();
    void catch_stops();
    void release_stops();
    // Acts on the notes of the stop signals; true when one was acted on.
    bool take_stop_notes();
    void stop_for_signal();
    void take_again();

    machine::Pc98Machine& m_machine; // whose keyboard receives the keys
    WorkerThread m_thread;           // the reading thread
    int m_wake[2] = {-1, -1};        // pipe that wakes the thread to stop
    std::atomic<bool> m_stopping{false}; // the thread is to end
    bool m_mode_set = false;         // the terminal's mode was changed by start()
    termios m_saved_mode{};          // the terminal's mode before that
    termios m_key_mode{};            // the mode start() set
    bool m_stops_caught = false;     // the handlers of SIGTSTP and SIGCONT are ours
    struct sigaction m_old_tstp{};   // the SIGTSTP handler before them
    struct sigaction m_old_cont{};   // the SIGCONT handler before them
    std::mutex m_holder_lock;        // guards m_holder against its removal
    ScreenHolder* m_holder = nullptr; // gives the screen back for a stop
};

// Presses one decoded key on the machine's keyboard.
void press_key(machine::Pc98Machine& m, const Pc98Key& key);

// The front ends redraw at their full rate while somebody is at the keys: for
// `typing_period` after a key pressed through press_key. Afterwards (the screen
// idling, only the frame outline marching) they redraw less often.
inline constexpr std::chrono::milliseconds typing_period{2000};
// True within typing_period of the last key pressed through press_key.
bool keys_recently_pressed();
// Frames of the PC-98 per redraw on an idle screen. The framing screen's
// outline steps through its eight dash patterns one per frame, so one redraw
// per nine frames shows it marching on, a pattern per redraw, in its own
// direction (a multiple of eight would show it standing, five to seven
// marching backwards).
inline constexpr int idle_redraw_frames = 9;

} // namespace vantu::frontends
