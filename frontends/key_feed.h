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
// its mode back.
#pragma once

#include <termios.h>

#include <atomic>

#include "frontends/key_mapping.h"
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

private:
    void run();
    void set_key_mode();
    void restore_mode();

    machine::Pc98Machine& m_machine; // whose keyboard receives the keys
    WorkerThread m_thread;           // the reading thread
    int m_wake[2] = {-1, -1};        // pipe that wakes the thread to stop
    std::atomic<bool> m_stopping{false}; // the thread is to end
    bool m_mode_set = false;         // the terminal's mode was changed by start()
    termios m_saved_mode{};          // the terminal's mode before that
};

// Presses one decoded key on the machine's keyboard.
void press_key(machine::Pc98Machine& m, const Pc98Key& key);

} // namespace vantu::frontends
