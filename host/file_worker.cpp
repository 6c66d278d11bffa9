// Threads of the file layer that carry out file operations behind the program's back.
#include "host/file_worker.h"

#include <signal.h>

#include <algorithm>
#include <iterator>

namespace vantu::host {

namespace {

// Every worker, for the handlers around fork().
std::mutex g_workers_mutex;
std::vector<FileWorker*>& workers()
{
    static std::vector<FileWorker*> all;
    return all;
}

} // namespace

FileWorker::FileWorker(unsigned threads, Order order) : m_most(threads), m_order(order)
{
    static const bool handlers = [] {
        pthread_atfork([] { FileWorker::before_fork(); }, [] { FileWorker::after_fork(false); },
                       [] { FileWorker::after_fork(true); });
        return true;
    }();
    (void)handlers;
    std::lock_guard<std::mutex> lock(g_workers_mutex);
    workers().push_back(this);
}

FileWorker::~FileWorker()
{
    {
        std::lock_guard<std::mutex> lock(g_workers_mutex);
        std::erase(workers(), this);
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_work->notify_all();
    for (pthread_t t : m_threads)
        pthread_join(t, nullptr);
}

void FileWorker::before_fork()
{
    g_workers_mutex.lock();
    for (FileWorker* w : workers())
        w->m_mutex.lock();
}

void FileWorker::after_fork(bool child)
{
    for (FileWorker* w : workers()) {
        if (child) {
            w->m_jobs.clear();
            w->m_unfinished.clear();
            w->m_threads.clear();
            w->m_started = false;
            w->m_inline = false;
            w->m_sleeping = 0;
            w->m_running = 0;
            w->note_done();
            w->m_waiters = 0;
            // Their waiters are the parent's: left as they are.
            (void)w->m_work.release();
            (void)w->m_finished.release();
            w->m_work = std::make_unique<std::condition_variable>();
            w->m_finished = std::make_unique<std::condition_variable>();
        }
        w->m_mutex.unlock();
    }
    g_workers_mutex.unlock();
}

void FileWorker::note_done()
{
    const Ticket below = m_unfinished.empty() ? m_submitted + 1 : *m_unfinished.begin();
    m_all_done_below.store(below, std::memory_order_release);
}

void* FileWorker::thread_body(void* self)
{
    static_cast<FileWorker*>(self)->run();
    return nullptr;
}

FileWorker::Ticket FileWorker::submit(std::function<void()> job, bool wake)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_started) {
        m_started = true;
        // The threads inherit the mask: every signal blocked there, none changed here.
        sigset_t all, before;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &before);
        for (unsigned k = 0; k < m_most; ++k) {
            pthread_t t{};
            if (pthread_create(&t, nullptr, thread_body, this) != 0)
                break;
            m_threads.push_back(t);
        }
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        m_inline = m_threads.empty();
    }
    const Ticket ticket = ++m_submitted;
    if (m_inline) {
        lock.unlock();
        job();
        lock.lock();
        note_done();
        return ticket;
    }
    m_unfinished.insert(ticket);
    m_jobs.emplace_back(ticket, std::move(job));
    // One thread for this job, or one for each of the jobs that waited.
    const std::size_t to_wake = m_sleeping == 0 ? 0 : wake ? 1 : m_jobs.size() >= batch ? m_jobs.size() : 0;
    lock.unlock();
    for (std::size_t k = 0; k < to_wake; ++k)
        m_work->notify_one();
    return ticket;
}

std::deque<std::pair<FileWorker::Ticket, std::function<void()>>>::iterator FileWorker::queued(Ticket ticket)
{
    auto it = std::lower_bound(m_jobs.begin(), m_jobs.end(), ticket,
                               [](const auto& job, Ticket t) { return job.first < t; });
    return it != m_jobs.end() && it->first == ticket ? it : m_jobs.end();
}

bool FileWorker::can_run_here(Ticket ticket)
{
    return (m_order == Order::Any || m_running == 0) && queued(ticket) != m_jobs.end();
}

bool FileWorker::run_here(Ticket ticket, std::unique_lock<std::mutex>& lock)
{
    if (m_order == Order::Kept && m_running > 0)
        return false;
    auto it = queued(ticket);
    if (it == m_jobs.end())
        return false;
    // In kept order the jobs before it come first; otherwise it alone.
    auto first = m_order == Order::Kept ? m_jobs.begin() : it;
    std::vector<std::pair<Ticket, std::function<void()>>> mine(std::make_move_iterator(first),
                                                               std::make_move_iterator(it + 1));
    m_jobs.erase(first, it + 1);
    ++m_running;
    lock.unlock();
    for (auto& job : mine)
        job.second();
    lock.lock();
    --m_running;
    for (const auto& job : mine)
        m_unfinished.erase(job.first);
    note_done();
    if (m_waiters > 0)
        m_finished->notify_all();
    // Jobs held back behind these may start now.
    if (m_order == Order::Kept && !m_jobs.empty() && m_sleeping > 0)
        m_work->notify_one();
    return true;
}

void FileWorker::wait(Ticket ticket)
{
    // Looked at without the lock, which the threads need to end their jobs.
    const auto ran = [&] { return ticket < m_all_done_below.load(std::memory_order_acquire); };
    if (ran())
        return;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        if (m_unfinished.count(ticket) == 0)
            return;
        if (run_here(ticket, lock))
            continue;
        // At work on a thread (or waiting behind a job at work): slept on
        // until a job has ended.
        ++m_waiters;
        m_finished->wait(lock, [&] { return m_unfinished.count(ticket) == 0 || can_run_here(ticket); });
        --m_waiters;
    }
}

bool FileWorker::done(Ticket ticket)
{
    if (ticket < m_all_done_below.load(std::memory_order_acquire))
        return true;
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_unfinished.count(ticket) == 0;
}

void FileWorker::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        // At the end too, while jobs wait behind ones that a caller runs.
        if (!can_start() && (!m_stop || !m_jobs.empty())) {
            ++m_sleeping;
            // Woken for a job, for the end, or because a caller waits (the
            // queue may hold jobs handed over without waking anybody).
            m_work->wait(lock);
            --m_sleeping;
        }
        if (!can_start()) {
            if (m_stop && m_jobs.empty())
                return;
            continue;
        }
        auto [ticket, job] = std::move(m_jobs.front());
        m_jobs.pop_front();
        ++m_running;
        lock.unlock();
        job();
        lock.lock();
        --m_running;
        m_unfinished.erase(ticket);
        note_done();
        if (m_waiters > 0)
            m_finished->notify_all();
    }
}

} // namespace vantu::host
