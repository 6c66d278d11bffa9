// Runs the built program in the background (for the interactive front ends)
// while a test drives it from outside, and runs helper commands.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/run_program.h"

namespace vantu::testing {

// The output and exit status of a shell command.
struct CommandResult {
    int status = -1;    // exit status; -1 when it could not be run
    std::string output; // standard output
};

// Runs a command through /bin/sh and collects its standard output.
inline CommandResult run_command(const std::string& command)
{
    CommandResult r;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return r;
    char buffer[65536];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        r.output.append(buffer, n);
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// True when the tool is on PATH.
inline bool have_tool(const std::string& name)
{
    return run_command("command -v " + name + " >/dev/null 2>&1").status == 0;
}

// Quotes a word for /bin/sh.
inline std::string shell_quote(const std::string& word)
{
    std::string q = "'";
    for (char c : word) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

// The program running in the background with standard input from /dev/null
// and its standard error collected; killed when the object goes.
class BackgroundProgram {
public:
    BackgroundProgram(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                      const std::string& cwd)
    {
        int err_pipe[2];
        if (pipe2(err_pipe, O_CLOEXEC) != 0)
            return;
        const ProgramExec program(args, env, cwd);
        m_pid = fork();
        if (m_pid == 0) {
            const int null_fd = open("/dev/null", O_RDWR);
            dup2(null_fd, 0);
            dup2(null_fd, 1);
            dup2(err_pipe[1], 2);
            program.exec();
        }
        close(err_pipe[1]);
        m_err_fd = err_pipe[0];
        m_reader = std::thread([this] {
            char buffer[4096];
            for (;;) {
                const ssize_t n = read(m_err_fd, buffer, sizeof buffer);
                std::lock_guard<std::mutex> hold(m_lock);
                if (n <= 0) {
                    m_err_done = true;
                    break;
                }
                m_err.append(buffer, static_cast<std::size_t>(n));
            }
        });
    }
    ~BackgroundProgram()
    {
        if (m_pid > 0 && m_status < 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_reader.joinable())
            m_reader.join();
        if (m_err_fd >= 0)
            close(m_err_fd);
    }
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;

    pid_t pid() const { return m_pid; }
    std::string err()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_err;
    }
    // Waits until standard error holds the text; false after the limit or when the program ended.
    bool wait_for_err(const std::string& text, std::chrono::seconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (err().find(text) != std::string::npos)
                return true;
            if (exited())
                return err().find(text) != std::string::npos;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // True once the program has ended (its status is then known) and what it
    // wrote to standard error has been collected, so err() is then complete.
    // A descendant still holding standard error open is given a few seconds.
    bool exited()
    {
        if (m_status >= 0)
            return true;
        int st = 0;
        if (m_pid <= 0 || waitpid(m_pid, &st, WNOHANG) != m_pid)
            return false;
        m_status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end) {
            {
                std::lock_guard<std::mutex> hold(m_lock);
                if (m_err_done)
                    break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    // Waits for the end; after the limit the program is killed and -1 returned.
    int wait(std::chrono::seconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!exited()) {
            if (std::chrono::steady_clock::now() >= end) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, nullptr, 0);
                m_status = -1;
                m_pid = -1;
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return m_status;
    }

private:
    pid_t m_pid = -1;     // the program's process
    int m_status = -1;    // its exit status once known
    int m_err_fd = -1;    // read end of its standard error
    std::thread m_reader; // collects standard error
    std::mutex m_lock;    // guards m_err and m_err_done
    std::string m_err;    // standard error so far
    bool m_err_done = false; // the reader has seen the end of standard error
};

} // namespace vantu::testing
