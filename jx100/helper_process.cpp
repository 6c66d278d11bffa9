// Starting, speaking to and ending the SANE helper process.
#include "jx100/helper_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <thread>

#include "host/exit.h"

namespace vantu::jx100 {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto END_GRACE = std::chrono::seconds(1);        // a helper asked to end has this long
constexpr auto SIGNAL_LOOK = std::chrono::milliseconds(50); // waits look at signals this often

void close_fd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// In the child between fork and exec (only async-signal-safe calls): the
// pipes as its descriptors 0, 1 and 3, every other descriptor of the program
// closed, the signals as a fresh program has them, and its death tied to ours.
[[noreturn]] void become_helper(const char* path, int requests, int answers, int cancel, pid_t parent)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(127);
    // The pipes lie above the standard descriptors, which the program always
    // has; one of them may be descriptor 3 itself.
    if (dup2(requests, STDIN_FILENO) < 0 || dup2(answers, STDOUT_FILENO) < 0 || dup2(cancel, sane_wire::CANCEL_FD) < 0)
        _exit(127);
    fcntl(sane_wire::CANCEL_FD, F_SETFD, 0); // dup2 onto its own number keeps close-on-exec
    syscall(SYS_close_range, sane_wire::CANCEL_FD + 1, UINT_MAX, 0);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // The terminal's signals are the program's to act on.
    signal(SIGINT, SIG_IGN);
    signal(SIGQUIT, SIG_IGN);
    signal(SIGHUP, SIG_IGN);
    char serve[] = "--serve";
    char* argv[] = {const_cast<char*>(path), serve, nullptr};
    execv(path, argv);
    _exit(127);
}

} // namespace

std::string helper_path()
{
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return sane_wire::HELPER_NAME;
    std::string path(self, static_cast<std::size_t>(n));
    return path.substr(0, path.rfind('/') + 1) + sane_wire::HELPER_NAME;
}

std::unique_ptr<HelperProcess> HelperProcess::start(std::string& why)
{
    const std::string path = helper_path();
    if (access(path.c_str(), X_OK) != 0) {
        why = path + ": " + std::strerror(errno);
        return nullptr;
    }
    int requests[2], answers[2], cancel[2];
    if (pipe2(requests, O_CLOEXEC) != 0) {
        why = std::string("pipe: ") + std::strerror(errno);
        return nullptr;
    }
    if (pipe2(answers, O_CLOEXEC) != 0 || pipe2(cancel, O_CLOEXEC) != 0) {
        why = std::string("pipe: ") + std::strerror(errno);
        for (int fd : {requests[0], requests[1], answers[0], answers[1]})
            ::close(fd);
        return nullptr;
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0)
        become_helper(path.c_str(), requests[0], answers[1], cancel[0], parent);
    ::close(requests[0]);
    ::close(answers[1]);
    ::close(cancel[0]);
    std::unique_ptr<HelperProcess> h(new HelperProcess());
    h->m_requests = requests[1];
    h->m_answers = answers[0];
    h->m_cancel = cancel[1];
    if (pid < 0) {
        why = std::string("fork: ") + std::strerror(errno);
        return nullptr;
    }
    h->m_pid = pid;
    fcntl(h->m_answers, F_SETFL, fcntl(h->m_answers, F_GETFL) | O_NONBLOCK);
    return h;
}

HelperProcess::~HelperProcess() { end(); }

bool HelperProcess::send(sane_wire::Kind kind, const std::string& payload)
{
    if (m_requests < 0 || m_broken)
        return false;
    return sane_wire::send(m_requests, kind, payload);
}

bool HelperProcess::take_message(HelperMessage& message)
{
    sane_wire::Header h{};
    if (m_in.size() < sizeof h)
        return false;
    std::memcpy(&h, m_in.data(), sizeof h);
    if (h.length > sane_wire::PAYLOAD_LIMIT) {
        m_broken = true;
        return false;
    }
    if (m_in.size() < sizeof h + h.length)
        return false;
    message.kind = h.kind;
    message.payload.assign(m_in.data() + sizeof h, h.length);
    m_in.erase(m_in.begin(), m_in.begin() + static_cast<std::ptrdiff_t>(sizeof h + h.length));
    return true;
}

HelperProcess::Wait HelperProcess::next(HelperMessage& message, std::chrono::milliseconds limit)
{
    const auto deadline = Clock::now() + limit;
    for (;;) {
        if (take_message(message))
            return Wait::Message;
        if (m_broken || m_answers < 0)
            return Wait::Gone;
        char buffer[64 * 1024];
        const ssize_t n = ::read(m_answers, buffer, sizeof buffer);
        if (n > 0) {
            m_in.insert(m_in.end(), buffer, buffer + n);
            continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            m_broken = true;
            continue;
        }
        host::check_interrupt();
        const auto now = Clock::now();
        if (now >= deadline)
            return Wait::TimedOut;
        const auto wait = std::min<Clock::duration>(deadline - now, SIGNAL_LOOK);
        pollfd fd{m_answers, POLLIN, 0};
        poll(&fd, 1, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count()));
    }
}

bool HelperProcess::reaped_by(Clock::time_point deadline)
{
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(m_pid, &status, WNOHANG);
        if (r == m_pid || (r < 0 && errno != EINTR)) {
            m_pid = -1;
            return true;
        }
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void HelperProcess::end()
{
    // The cancel descriptor's writer gone and the requests ended: the helper
    // cancels its scan, closes the device and ends.
    // Its answers no longer read: a helper blocked writing them is let go.
    close_fd(m_cancel);
    close_fd(m_requests);
    close_fd(m_answers);
    if (m_pid > 0 && !reaped_by(Clock::now() + END_GRACE)) {
        kill(m_pid, SIGKILL);
        while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
    }
}

} // namespace vantu::jx100
