// Xlib's errors end the run as a close request does.
//
// Xlib's own handlers print the error and end the process at once (a protocol
// error such as BadWindow after the window was destroyed from outside, or the
// connection to the X server lost), without the run's clean-up: the scanner
// stays attached, bank files and the directory lock stay behind, and other
// threads still running meet the process ending under them. These handlers
// ask the run to end instead (host::request_interrupt), so that the program
// says "中断しました." where it interrupts and leaves through its clean-up.
#pragma once

namespace vantu::frontends {

// Installs the handlers for the whole process; call on the window's thread,
// once SDL has connected to the X server. Does nothing without Xlib.
void end_run_on_x_errors();
// True once the connection to the X server is lost: the window's thread then
// waits inside Xlib for the process to end; nobody may wait for it or wake it
// (a wake goes through the server).
bool x_display_lost();
// True once the server refused a request on the window (it was destroyed from
// outside) or the connection is lost: closing the window would only meet
// more errors.
bool x_window_failed();

} // namespace vantu::frontends
