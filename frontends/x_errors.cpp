// Xlib's errors end the run as a close request does.
#include "frontends/x_errors.h"

#include <unistd.h>

#include <atomic>
#include <thread>

#include "host/exit.h"

#include "frontends/sdl_library.h"

namespace vantu::frontends {

namespace {

std::atomic<bool> g_display_lost{false};  // the connection to the X server is gone
std::atomic<bool> g_window_failed{false}; // a request on the window was refused
std::atomic<std::thread::id> g_window_thread{}; // the thread that serves the window

#ifdef VANTU_HAVE_X11
// A protocol error (the window destroyed from outside, a request on it
// refused): the window can no longer be trusted to show the run.
int on_protocol_error(Display*, XErrorEvent*)
{
    g_window_failed = true;
    host::request_interrupt();
    return 0;
}

// The connection is lost. Xlib ends the process when this returns, so the
// window's thread stays here, touching nothing, while the program thread ends
// the run through its clean-up. When the program thread meets the loss itself
// (waking the window's thread goes through the X server), it ends the run
// from here.
int on_connection_lost(Display*)
{
    g_display_lost = true;
    host::request_interrupt();
    if (std::this_thread::get_id() != g_window_thread.load()) {
        host::check_interrupt();
        // Met while the clean-up itself ran: it cannot be taken up again.
        host::exit_program(255);
    }
    for (;;)
        pause();
}
#endif

} // namespace

void end_run_on_x_errors()
{
#ifdef VANTU_HAVE_X11
    g_window_thread = std::this_thread::get_id();
    if (const SetErrorHandler set = x_set_error_handler())
        set(on_protocol_error);
    if (const SetIOErrorHandler set = x_set_io_error_handler())
        set(on_connection_lost);
#endif
}

bool x_display_lost() { return g_display_lost; }

bool x_window_failed() { return g_window_failed || g_display_lost; }

} // namespace vantu::frontends
