// A front end shows the virtual screen and feeds keys: the SDL2 window or the terminal.
#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace vantu::machine {
class Pc98Machine;
}

namespace vantu::frontends {

class FrontEnd {
public:
    virtual ~FrontEnd() = default;
    // Called on the program thread when the program switches the graphics on the
    // first time: opens the window / takes the terminal. False when that is
    // impossible (the caller prints "画面を開けません." and ends with status 255).
    virtual bool open() = 0;
    // Gives the terminal back / closes the window; safe to call twice, from any
    // exit path (registered as a host cleanup, CleanupStage::Display).
    virtual void close() = 0;
    // Called by the wiring from the machine's display listener (on the program
    // thread) whenever the display may have changed, so the front end redraws
    // soon. Cheap and never blocks; before open() and after close() it does nothing.
    virtual void display_changed() {}
};

std::unique_ptr<FrontEnd> make_window_front_end(machine::Pc98Machine& m);
// True when SDL's video connects to a display server through a driver that
// shows a window (x11 or wayland; never offscreen or dummy) within `limit`.
// A display that does not answer in time counts as none. False without SDL.
// When false, `why` says in a few words what stood in the way (SDL's own text
// where SDL gave one).
bool window_display_connects(std::chrono::milliseconds limit, std::string& why);
// What stands in a window's way when no display server is named.
inline constexpr const char* no_display_server_named = "neither DISPLAY nor WAYLAND_DISPLAY names a display server";
std::unique_ptr<FrontEnd> make_terminal_front_end(machine::Pc98Machine& m);

} // namespace vantu::frontends
