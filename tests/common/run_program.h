// Runs the built program as a child process with a chosen environment and
// captures its standard output, standard error and exit status.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <string>
#include <thread>
#include <vector>

namespace vantu::testing {

struct ProgramResult {
    int status = -1;        // exit status, or 128 + signal number
    std::string out;        // standard output
    std::string err;        // standard error
    bool timed_out = false; // killed at the run's time limit
};

struct ProgramRun {
    std::vector<std::string> args;            // command-line words after the program name
    std::map<std::string, std::string> env;   // environment (nothing else is inherited but PATH)
    std::string cwd;                          // working directory; empty for the current one
    std::optional<int> signal_after_stderr;   // send this signal once standard error holds...
    std::string signal_when;                  // ...this text
    std::chrono::microseconds signal_delay{0}; // ...and this much later
    // Holding the program at a known point: once standard error holds
    // `hold_when`, the standard-error pipe is filled up, so that the program's
    // next write there blocks; when it sleeps, `while_held` runs with its
    // process id, then standard error is read again.
    std::string hold_when;
    std::function<void(pid_t)> while_held;
    // The reader of standard error goes away once it holds this text (its pipe
    // is closed; what the program writes after that is lost).
    std::string close_stderr_when;
    // When not zero: a program still running after this long is killed
    // (SIGKILL) and the result says it timed out.
    std::chrono::milliseconds time_limit{0};
    // Limits the program starts with (bytes), as ulimit -f and ulimit -v set
    // them; none when not given.
    std::optional<rlim_t> file_size_limit;
    std::optional<rlim_t> address_space_limit;
};

namespace detail {

// True once the process sleeps in a system call (state S), or has ended.
inline bool process_sleeps(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    auto close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size())
        return true; // gone
    char state = text[close + 2];
    return state == 'S' || state == 'Z';
}

// Fills the process's standard-error pipe with NUL bytes until it is full,
// through a descriptor of its own (so the program's end stays blocking).
inline void fill_stderr_pipe(pid_t pid)
{
    int fd = open(("/proc/" + std::to_string(pid) + "/fd/2").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    const char zeros[4096] = {};
    while (write(fd, zeros, sizeof zeros) > 0) {
    }
    while (write(fd, zeros, 1) > 0) {
    }
    ::close(fd);
}

// Waits (at most 20 s) until the process sleeps.
inline void wait_until_sleeping(pid_t pid)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!process_sleeps(pid) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace detail

// The built program's command line and environment, made before a fork so
// that the child allocates nothing between fork and exec (another thread may
// hold the allocator's lock at the fork, as under AddressSanitizer): `args`,
// in an environment of PATH and `env` only, where VANTU_CONSOLE is "raw"
// unless `env` sets it (the tests compare the exact console bytes; a test of
// the readable log sets VANTU_CONSOLE=log).
class ProgramExec {
public:
    ProgramExec(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                const std::string& cwd)
        : m_cwd(cwd)
    {
        if (const char* p = std::getenv("PATH"))
            m_envs.push_back(std::string("PATH=") + p);
        for (auto& [k, v] : env)
            m_envs.push_back(k + "=" + v);
        if (!env.contains("VANTU_CONSOLE"))
            m_envs.push_back("VANTU_CONSOLE=raw");
        for (auto& e : m_envs)
            m_envp.push_back(e.data());
        m_envp.push_back(nullptr);
        m_words.push_back(VANTU_BINARY);
        m_words.insert(m_words.end(), args.begin(), args.end());
        for (auto& w : m_words)
            m_argv.push_back(w.data());
        m_argv.push_back(nullptr);
    }
    // In the forked child: enters the directory (when given) and becomes the
    // program. Exits 121 when the directory cannot be entered, 127 when the
    // program cannot be started.
    [[noreturn]] void exec() const
    {
        if (!m_cwd.empty() && chdir(m_cwd.c_str()) != 0)
            _exit(121);
        execve(VANTU_BINARY, m_argv.data(), m_envp.data());
        _exit(127);
    }

private:
    std::string m_cwd;
    std::vector<std::string> m_envs;
    std::vector<char*> m_envp;
    std::vector<std::string> m_words;
    std::vector<char*> m_argv;
};

// In a forked child: the same, made in the child.
[[noreturn]] inline void exec_program_in_child(const std::vector<std::string>& args,
                                               const std::map<std::string, std::string>& env, const std::string& cwd)
{
    ProgramExec(args, env, cwd).exec();
}

inline ProgramResult run_program(const ProgramRun& run)
{
    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0)
        return {};
    const ProgramExec program(run.args, run.env, run.cwd);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, 0);
        close(out_pipe[0]);
        close(err_pipe[0]);
        for (auto [resource, limit] : {std::pair{RLIMIT_FSIZE, run.file_size_limit},
                                       std::pair{RLIMIT_AS, run.address_space_limit}}) {
            if (limit) {
                const rlimit l{*limit, *limit};
                setrlimit(resource, &l);
            }
        }
        program.exec();
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    ProgramResult r;
    bool signalled = false;
    bool held = run.hold_when.empty();
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    int open_fds = 2;
    const auto deadline = std::chrono::steady_clock::now() + run.time_limit;
    while (open_fds > 0) {
        int wait_ms = -1;
        if (run.time_limit.count() != 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 && !r.timed_out) {
                kill(pid, SIGKILL);
                r.timed_out = true;
            }
            wait_ms = r.timed_out ? -1 : static_cast<int>(left.count());
        }
        if (poll(fds, 2, wait_ms) < 0)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            char buf[65536];
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_fds;
                continue;
            }
            (i == 0 ? r.out : r.err).append(buf, static_cast<std::size_t>(n));
        }
        if (run.signal_after_stderr && !signalled && r.err.find(run.signal_when) != std::string::npos) {
            std::this_thread::sleep_for(run.signal_delay);
            kill(pid, *run.signal_after_stderr);
            signalled = true;
        }
        if (!run.close_stderr_when.empty() && fds[1].fd >= 0 && r.err.find(run.close_stderr_when) != std::string::npos) {
            close(fds[1].fd);
            fds[1].fd = -1;
            --open_fds;
        }
        if (!held && r.err.find(run.hold_when) != std::string::npos) {
            held = true;
            detail::fill_stderr_pipe(pid);
            detail::wait_until_sleeping(pid);
            if (run.while_held)
                run.while_held(pid);
        }
    }
    if (!run.hold_when.empty())
        std::erase(r.err, '\0'); // the filling
    int st = 0;
    waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return r;
}

// A fresh empty directory under the system's temporary directory, removed at the end.
class TempDir {
public:
    TempDir()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "vantu-test-XXXXXX").string();
        m_path = mkdtemp(tmpl.data()) ? tmpl : std::string();
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path; // absolute path of the directory
};

} // namespace vantu::testing
