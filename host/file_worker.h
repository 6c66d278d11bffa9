// Threads of the file layer that carry out file operations behind the
// program's back.
//
// The program itself stays on one thread: it hands a job over and later waits
// for that job's ticket, and only then looks at what the job found. Jobs start
// in the order they were handed over, on whichever of the threads is free; a
// job that nobody has started when its ticket is waited for runs on the
// waiting thread. So jobs that must follow one another go into one job (a
// write and the close after it), or the worker keeps their order (kept_order:
// one thread, for writes one after the other at a file's position).
//
// Nothing spins: a thread without a job sleeps until one is handed over, and
// a caller waiting for a job at work on a thread sleeps until a job ends. The
// threads block every signal, so the signal handlers and the checks that
// follow them stay on the program's thread. A child made by fork() has none of
// the threads: the jobs handed over before the fork are the parent's, and the
// child's first job starts threads of its own.
#pragma once

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace vantu::host {

class FileWorker {
public:
    using Ticket = uint64_t;

    // Whether jobs must end in the order they were handed over (writes one
    // after the other at a file's position), or may end in any order.
    enum class Order { Any, Kept };

    // Up to `threads` threads, started with the first job; jobs may end in any
    // order. With no threads every job runs in submit().
    static FileWorker any_order(unsigned threads) { return FileWorker(threads, Order::Any); }
    // One thread (none when not `threaded`), so that jobs end in the order they
    // were handed over.
    static FileWorker kept_order(bool threaded = true) { return FileWorker(threaded ? 1 : 0, Order::Kept); }
    // Waits for the jobs handed over, then ends the threads.
    ~FileWorker();
    FileWorker(const FileWorker&) = delete;
    FileWorker& operator=(const FileWorker&) = delete;

    // Hands a job over and returns its ticket (tickets count up from 1). When
    // the worker has no thread, or none can be made, the job runs here and
    // now. A sleeping thread is woken at once only with `wake`, or once `batch`
    // jobs wait, so that a thread is woken once for several small jobs.
    Ticket submit(std::function<void()> job, bool wake = true);
    // Returns once the job of the ticket has run. A job that no thread has
    // started yet runs here instead (with Order::Kept together with the jobs
    // before it, once no job is at work): on a busy machine a thread may get
    // no processor for a while, and the caller then does the work itself.
    void wait(Ticket ticket);
    // True when the job of the ticket has run (never waits).
    bool done(Ticket ticket);
    // Jobs that make a sleeping thread wake up without `wake`.
    static constexpr std::size_t batch = 4;

private:
    FileWorker(unsigned threads, Order order);
    void run();
    // True when a thread may start the first job waiting; under the lock.
    bool can_start() const { return !m_jobs.empty() && (m_order == Order::Any || m_running == 0); }
    // The ticket's job among those waiting to start, or m_jobs.end(); under the lock.
    std::deque<std::pair<Ticket, std::function<void()>>>::iterator queued(Ticket ticket);
    // True when the caller may run the ticket's job itself; under the lock.
    bool can_run_here(Ticket ticket);
    // Runs the ticket's job here (with Order::Kept, every job before it too)
    // when can_run_here(); false when it could not. Takes and gives back the lock.
    bool run_here(Ticket ticket, std::unique_lock<std::mutex>& lock);
    static void* thread_body(void* self);
    // Around fork(): every worker's lock held, so the child's copies are free.
    static void before_fork();
    static void after_fork(bool child);

    std::mutex m_mutex;
    // For the threads: a job was handed over, or the end was asked for; for the
    // callers: a job ran. Made anew in a child of fork(), where the parent's
    // waiting threads would stay their waiters.
    std::unique_ptr<std::condition_variable> m_work = std::make_unique<std::condition_variable>();
    std::unique_ptr<std::condition_variable> m_finished = std::make_unique<std::condition_variable>();
    std::deque<std::pair<Ticket, std::function<void()>>> m_jobs; // jobs not yet started, in order
    std::set<Ticket> m_unfinished;               // tickets whose jobs have not yet run to the end
    Ticket m_submitted = 0;                      // tickets given out
    unsigned m_most = 1;                         // threads to start
    Order m_order = Order::Any;                  // whether jobs end in order
    unsigned m_running = 0;                      // jobs at work (on a thread or here)
    bool m_stop = false;                         // the threads end once the queue is empty
    bool m_started = false;                      // the threads were tried
    bool m_inline = false;                       // no thread could be made: jobs run in submit()
    unsigned m_sleeping = 0;                     // threads waiting for jobs
    // Every ticket below this one has run: callers look at it without the lock.
    std::atomic<Ticket> m_all_done_below{1};
    // Sets m_all_done_below from m_unfinished and m_submitted; under the lock.
    void note_done();
    unsigned m_waiters = 0;                      // callers waiting in wait()
    std::vector<pthread_t> m_threads;            // the threads made (in this process)
};

} // namespace vantu::host
