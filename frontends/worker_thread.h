// A front end's own thread, ended without risking a hang on the way out.
//
// Front ends end their threads from the exit path, which may run while the
// program thread holds a lock the front end's thread waits for. stop_within()
// waits a bounded time for the thread to finish and otherwise lets it go: the
// process is about to end anyway.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace vantu::frontends {

class WorkerThread {
public:
    WorkerThread() = default;
    ~WorkerThread() { stop_within(std::chrono::milliseconds(500)); }
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Starts body on a new thread. False when the thread cannot be made.
    bool start(std::function<void()> body)
    {
        std::packaged_task<void()> task(std::move(body));
        m_done = task.get_future();
        try {
            m_thread = std::thread(std::move(task));
        } catch (...) {
            return false;
        }
        return true;
    }
    bool running() const { return m_thread.joinable(); }
    // Waits up to `limit` for the body to return (the caller has asked it to),
    // then joins the thread, or detaches it when it has not returned in time.
    // True when it returned. Does nothing when not started.
    bool stop_within(std::chrono::milliseconds limit)
    {
        if (!m_thread.joinable())
            return true;
        if (m_thread.get_id() == std::this_thread::get_id()) {
            m_thread.detach(); // asked from inside: it ends by itself
            return false;
        }
        const bool returned = m_done.wait_for(limit) == std::future_status::ready;
        if (returned)
            m_thread.join();
        else
            m_thread.detach();
        return returned;
    }

private:
    std::thread m_thread;          // the thread itself
    std::future<void> m_done;      // ready once the body has returned
};

} // namespace vantu::frontends
