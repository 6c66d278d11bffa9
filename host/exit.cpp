#include "host/exit.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

#include "host/charset.h"
#include "host/console.h"
#include "host/file_lane.h"
#include "host/files.h"

namespace vantu::host {

std::atomic<bool> detail::g_interrupt{false};

namespace {

struct Cleanup {
    int handle;              // what add_cleanup() returned
    CleanupStage stage;      // when it runs
    std::function<void()> fn; // the work
};

std::vector<Cleanup>& cleanups()
{
    static std::vector<Cleanup> c;
    return c;
}

int g_next = 1;
bool g_exiting = false;

extern "C" void on_signal(int) { detail::g_interrupt.store(true); }

} // namespace

int add_cleanup(CleanupStage stage, std::function<void()> fn)
{
    int h = g_next++;
    cleanups().push_back({h, stage, std::move(fn)});
    return h;
}

void remove_cleanup(int handle)
{
    auto& c = cleanups();
    c.erase(std::remove_if(c.begin(), c.end(), [&](const Cleanup& e) { return e.handle == handle; }), c.end());
}

void exit_program(int status)
{
    if (!g_exiting) {
        g_exiting = true;
        // The file threads end first: no cleanup meets one of their jobs on
        // its files, and no thread is left running at the exit.
        stop_file_lanes();
        // A file fault injected by a test stands for the run's own failing
        // operations; the cleanups that remove this run's files are not made to
        // fail with them, so a fault "from then on" still shows whether every
        // way out removes what it must.
        set_file_fault(0, FaultRepeat::Once);
        // Stage by stage, newest first within a stage.
        std::vector<Cleanup> todo = cleanups();
        std::stable_sort(todo.begin(), todo.end(), [](const Cleanup& a, const Cleanup& b) {
            if (a.stage != b.stage)
                return a.stage < b.stage;
            return a.handle > b.handle;
        });
        cleanups().clear();
        for (auto& c : todo)
            c.fn();
    }
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
}

void install_signal_handlers()
{
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    // Ctrl+\ on a terminal: by default the process would end with a core dump
    // and leave its bank files and a partial output behind.
    sigaction(SIGQUIT, &sa, nullptr);
    // A standard error or output whose reader has gone ("vantu ... 2>&1 | head")
    // would end the process at the next write, without any cleanup: such a
    // write fails instead, and the run goes on to its end.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    // A file that grows past the user's file size limit (ulimit -f) would end
    // the process at once, on whichever thread wrote, leaving its temporary
    // files behind: such a write fails with EFBIG instead, and the run takes
    // the path of any failed write (its message, status 255, nothing left).
    sigaction(SIGXFSZ, &ignore, nullptr);
}

void request_interrupt() { detail::g_interrupt.store(true); }

void detail::act_on_interrupt()
{
    if (g_exiting)
        return;
    g_interrupt.store(false);
    console_write("[Vantu]: " + tx("中断しました.") + "\r\n");
    exit_program(255);
}

} // namespace vantu::host
