// Keys typed on the controlling terminal, fed into the virtual keyboard.
//
// A thread reads standard input, decodes the terminal's key sequences
// (TerminalKeyDecoder) and presses the keys on the machine's keyboard. The
// terminal front end runs it for the whole run; the window runs it until its
// window opens, so that a question asked before the screen is up can be
// answered on the terminal. Before the terminal front end takes the terminal
// the line discipline still holds the bytes until Return; afterwards every key
// arrives at once.
#pragma once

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

    // Starts reading standard input. False (and nothing started) when standard
    // input is no terminal or the thread cannot be made; true when already running.
    bool start();
    // Stops reading and waits (a bounded time) for the thread; safe to call
    // twice and when not started.
    void stop();

private:
    void run();

    machine::Pc98Machine& m_machine; // whose keyboard receives the keys
    WorkerThread m_thread;           // the reading thread
    int m_wake[2] = {-1, -1};        // pipe that wakes the thread to stop
    std::atomic<bool> m_stopping{false}; // the thread is to end
};

// Presses one decoded key on the machine's keyboard.
void press_key(machine::Pc98Machine& m, const Pc98Key& key);

} // namespace vantu::frontends
