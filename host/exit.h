// The one way out of a run.
//
// exit_program() stops the file layer's threads (host/file_lane.h), runs every
// registered cleanup (scanner release, this run's bank files, an incomplete
// output file, the screenshot, the terminal) and then ends the process with the
// status. SIGINT, SIGTERM, SIGHUP and SIGQUIT only set a flag; the
// next check_interrupt() (called on every port access, BIOS call, file operation
// and wait) prints "中断しました." and leaves through exit_program(255).
#pragma once

#include <atomic>
#include <functional>

namespace vantu::host {

namespace detail {
// Raised by the signal handlers and request_interrupt(), lowered when the run
// acts on it; read on every port access, so the check is inline.
extern std::atomic<bool> g_interrupt;
static_assert(std::atomic<bool>::is_always_lock_free, "raised by a signal handler");
// The message and the exit of check_interrupt().
void act_on_interrupt();
} // namespace detail

// Cleanups run in this order of stages, and within a stage newest first.
enum class CleanupStage {
    Scanner = 0,    // release an attached scanner
    Files = 1,      // bank files of this run, incomplete output files
    TempLocks = 2,  // the locks of the temporary directories, once their banks are gone
    Screenshot = 3, // the screen picture of VANTU_SCREENSHOT
    Display = 4,    // front ends: terminal mode, window
};

// Registers a cleanup; returns its handle.
int add_cleanup(CleanupStage stage, std::function<void()> fn);
// Removes a cleanup that is no longer needed (its work is done).
void remove_cleanup(int handle);

// Runs all cleanups once (later calls run nothing) and ends the process.
[[noreturn]] void exit_program(int status);

// Installs the handlers of SIGINT, SIGTERM, SIGHUP and SIGQUIT, and ignores SIGPIPE (a
// write to a pipe nobody reads fails instead of ending the process) and SIGXFSZ
// (a write past the file size limit fails with EFBIG instead of ending it).
void install_signal_handlers();
// True once one of those signals has arrived.
inline bool interrupt_pending() { return detail::g_interrupt.load(); }
// If a signal has arrived: the program message "中断しました." and
// exit_program(255); nothing once the exit has begun.
inline void check_interrupt()
{
    if (interrupt_pending())
        detail::act_on_interrupt();
}
// Raises the flag as a signal would (the window front end's close button).
void request_interrupt();

} // namespace vantu::host
