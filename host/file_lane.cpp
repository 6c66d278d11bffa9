// A lane: one thread of the file layer carrying out jobs handed over in batches.
#include "host/file_lane.h"

#include <signal.h>

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

#include "host/env.h"

namespace vantu::host {

namespace {

// The lanes alive in the process; only the program's thread makes, stops and
// ends lanes, so only it touches the list.
std::vector<FileLane*>& lanes()
{
    static std::vector<FileLane*> all;
    return all;
}

// True when VANTU_FILE_LANES_OFF names the lane.
bool switched_off(const std::string& name)
{
    const std::string list = "," + env("VANTU_FILE_LANES_OFF").value_or("") + ",";
    return list.find("," + name + ",") != std::string::npos;
}

} // namespace

FileLane::FileLane(const char* name) : m_inline(switched_off(name)) { lanes().push_back(this); }

FileLane::~FileLane()
{
    wait_all();
    stop();
    std::erase(lanes(), this);
}

FileLane::Ticket FileLane::submit(std::function<void()> job)
{
    const Ticket ticket = ++m_submitted;
    if (!m_inline && !m_thread.joinable()) {
        // The thread inherits the mask: every signal blocked there, none changed here.
        sigset_t all, before;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &before);
        try {
            m_thread = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            m_inline = true; // no thread to be had: the jobs run here
        }
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    if (m_inline) {
        job();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_done = ticket;
        return ticket;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_work.notify_one();
    return ticket;
}

void FileLane::wait(Ticket ticket)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_finished.wait(lock, [&] { return m_done >= ticket; });
}

bool FileLane::done(Ticket ticket)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_done >= ticket;
}

void FileLane::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_work.notify_one();
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_jobs.clear();
    m_done = m_submitted; // the jobs dropped are never waited for
    m_inline = true;      // later jobs (a cleanup's) run on the caller's thread
    m_stopping = false;
}

void FileLane::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_work.wait(lock, [&] { return m_stopping || !m_jobs.empty(); });
        if (m_stopping)
            return;
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        lock.unlock();
        job();
        lock.lock();
        ++m_done;
        m_finished.notify_all();
    }
}

void stop_file_lanes()
{
    for (FileLane* lane : lanes())
        lane->stop();
}

} // namespace vantu::host
