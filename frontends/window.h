// The window front end: the virtual screen in an SDL2 window, keys from it.
//
// open() starts the window's own thread, which opens SDL's video, a window of
// 640 x 400 times the largest whole factor that fits the desktop, and then
// serves it: it redraws when the display changes (at most at the retrace rate;
// every frame as long as the wiring has announced no change through
// display_changed())
// or the window is exposed, turns key events into PC-98 keys (key_mapping.h)
// and the held modifiers into the shift state, and asks the run to end, as
// SIGTERM would, when the window is closed, destroyed from outside or its X
// server goes away (x_errors.h). close() ends the thread and closes the window. Keys typed on the terminal reach the keyboard until the window
// is open (KeyFeed).
#pragma once

#include <atomic>
#include <cstdint>
#include <future>
#include <mutex>

#include "frontends/front_end.h"
#include "frontends/key_feed.h"
#include "frontends/worker_thread.h"

struct SDL_Window;
union SDL_Event;

namespace vantu::frontends {

class WindowFrame;

class WindowFrontEnd final : public FrontEnd {
public:
    explicit WindowFrontEnd(machine::Pc98Machine& m);
    ~WindowFrontEnd() override;

    // Opens the window; false when there is no display to open it on (or SDL
    // is not built in). Waits until the window is up or has failed.
    bool open() override;
    // Closes the window; safe to call twice.
    void close() override;
    void display_changed() override;

    // The window's scale factor: the largest whole factor (at least 1) for
    // which 640 x 400 fits into a usable desktop area of width x height.
    static int scale_for(int width, int height);

private:
    // The window's thread: opens the window, serves it, closes it.
    void run(std::promise<bool>& opened);
    // Redraws and takes events until asked to stop.
    void serve(SDL_Window* window, int scale);
    // Brings the window up to date with the screen: the changed lines, or
    // everything when `whole` (which it then clears).
    void draw(SDL_Window* window, int scale, WindowFrame& picture, bool& whole);
    // Acts on one event; true when the whole window is to be drawn again.
    bool take_event(const SDL_Event& e);
    // Wakes the window's thread (an SDL event of our own); nothing before it runs.
    void push_wake();

    machine::Pc98Machine& m_machine;      // the screen shown, the keyboard fed
    KeyFeed m_keys;                       // keys typed on the terminal until the window opens
    std::mutex m_open_lock;               // serialises open() and close()
    bool m_opened = false;                // the window is open
    bool m_closed = false;                // close() has run
    std::atomic<bool> m_changed{false};   // the display changed since the last draw
    std::atomic<bool> m_notified{false};  // display_changed() has been called: changes are announced
    std::atomic<bool> m_stop{false};      // the window's thread is to end
    std::atomic<uint32_t> m_wake_event{0}; // SDL event type that wakes the thread; 0 until registered
    WorkerThread m_thread;                // the window's thread
};

} // namespace vantu::frontends
