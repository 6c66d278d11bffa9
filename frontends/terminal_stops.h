// Stopping and continuing from outside while the run holds the terminal.
//
// The key reader (KeyFeed) keeps the terminal in a mode of its own, and the
// terminal front end draws on the alternate screen. A job-control stop
// (SIGTSTP, from a shell or a script) first gives the terminal back -- the
// screen holder's main screen and cursor, then the mode the terminal had
// before the run -- and only then stops the process. When it continues
// (SIGCONT, after that stop or after a SIGSTOP, which nothing can catch), the
// terminal is taken again, the screen holder redraws everything, and the keys
// typed while the run was stopped are dropped.
//
// The handlers only note the signals; the key reader's thread acts on the
// notes. SIGCONT is taken on that thread alone (block_continue_signal at the
// start of main; the key reader unblocks it on its own thread), so that its
// note is there before the thread reads a key typed while the run was stopped.
#pragma once

namespace vantu::frontends {

// What holds the screen: gives it back before a stop, takes it again after.
class ScreenHolder {
public:
    virtual ~ScreenHolder() = default;
    // The main screen, the cursor, and the mode the terminal had when the
    // holder took it.
    virtual void give_back_for_stop() = 0;
    // The holder's own mode again, its screen, everything redrawn.
    virtual void take_after_stop() = 0;
};

// Blocks SIGCONT on the calling thread, so that the threads made after it
// have it blocked; call at the start of main, before any thread exists.
void block_continue_signal();

} // namespace vantu::frontends
