// A lane: one thread of the file layer that carries out file operations handed
// over by the program's thread, so that the program computes while the system
// moves its bytes.
//
// Jobs run one at a time, in the order they were handed over, on the lane's
// one thread (started with the first job). Callers hand jobs over in batches
// (the writes of many banks, the opens or deletes of many), so the thread is
// woken rarely: it sleeps on a condition variable whenever it has no job, and a
// caller waiting for a job sleeps until the job has run. Nothing spins. The
// thread blocks every signal, so the signal handlers and the checks after them
// stay on the program's thread.
//
// A job makes only file system calls (the unfaulted operations of files.h) and
// keeps what it found for the caller, who looks at it once wait() for the job
// has returned: the program's messages, its cleanups and the fault injection
// stay on the program's thread, in the program's order.
//
// exit_program() stops every lane before its cleanups run (stop_file_lanes):
// the job at work runs to its end, the jobs not started are dropped, and the
// thread is joined; so no thread is left running at the exit, and no cleanup
// meets a job on its files. A lane lives within one scan pass loop or one
// writer call, never across a fork().
//
// The environment variable VANTU_FILE_LANES_OFF (a comma-separated list of
// lane names: "writes", the bank writes' two lanes, and "reads") makes the
// lanes named run each job at once on the caller's thread, as plain operations
// would: the scan benchmark measures with it what each lane saves.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace vantu::host {

class FileLane {
public:
    using Ticket = uint64_t;

    // A lane of that name (see VANTU_FILE_LANES_OFF); no thread yet.
    explicit FileLane(const char* name);
    // Waits for the jobs handed over, then ends the thread.
    ~FileLane();
    FileLane(const FileLane&) = delete;
    FileLane& operator=(const FileLane&) = delete;

    // Hands a job over and wakes the thread; its ticket (counting up from 1).
    // A lane switched off, one whose thread cannot be made and one stopped
    // for the exit run the job here and now.
    Ticket submit(std::function<void()> job);
    // Returns once the job of the ticket, and every job before it, has run
    // (at once after a stop: jobs dropped never run).
    void wait(Ticket ticket);
    // Returns once every job handed over has run.
    void wait_all() { wait(m_submitted); }
    // True when the job of the ticket has run (never waits).
    bool done(Ticket ticket);

    // Stops the lane: the job at work ends, the others are dropped, the thread
    // is joined. Only on the program's thread.
    void stop();

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_work;     // for the thread: a job came, or the stop
    std::condition_variable m_finished; // for a waiter: a job has run
    std::deque<std::function<void()>> m_jobs; // handed over, not yet started
    Ticket m_submitted = 0;             // tickets given out (program's thread only)
    Ticket m_done = 0;                  // every job up to this ticket has run (or was dropped)
    bool m_stopping = false;            // the thread ends after its job at work
    bool m_inline = false;              // jobs run in submit(): switched off, no thread, or stopped
    std::thread m_thread;               // started with the first job
};

// Stops every lane of the process (exit_program, before its cleanups).
void stop_file_lanes();

} // namespace vantu::host
