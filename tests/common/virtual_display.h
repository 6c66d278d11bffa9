// A virtual X server (Xvfb) of its own for one test.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "common/background_program.h"

namespace vantu::testing {

// A virtual X server of its own for one test.
class VirtualDisplay {
public:
    // Starts Xvfb and waits until it answers a client. A server that came up
    // but cannot be reached (its socket file taken away by another server
    // of the same number that was just ending) is stopped and started anew.
    VirtualDisplay()
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            start();
            if (m_name.empty() || answers())
                return;
            stop();
        }
    }
    ~VirtualDisplay() { stop(); }
    const std::string& name() const { return m_name; }
    // Kills the server at once (SIGKILL), as a crash would, and removes the
    // lock and socket files it leaves.
    void kill_server()
    {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
        const std::string number = m_name.substr(1);
        unlink(("/tmp/.X" + number + "-lock").c_str());
        unlink(("/tmp/.X11-unix/X" + number).c_str());
        m_name.clear();
    }
    // Runs an X client command on this display.
    CommandResult run(const std::string& command) const
    {
        return run_command("DISPLAY=" + m_name + " " + command + " 2>/dev/null");
    }

private:
    void start()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            close(fds[0]);
            const int null_fd = open("/dev/null", O_RDWR);
            dup2(null_fd, 0);
            dup2(null_fd, 1);
            dup2(null_fd, 2);
            const std::string fd = std::to_string(fds[1]);
            // -noreset: a server without clients resets itself, and refuses the
            // clients that come while it does (the program's display probe
            // disconnects just before the window connects).
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                   "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (!number.empty())
            m_name = ":" + number;
    }
    void stop()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        m_pid = -1;
        m_name.clear();
    }
    // True when a client gets through to the server (or no client tool is here to ask).
    bool answers() const
    {
        if (!have_tool("xdotool"))
            return true;
        for (int tries = 0; tries < 20; ++tries) {
            if (run("xdotool getdisplaygeometry >/dev/null").status == 0)
                return true;
            usleep(100 * 1000);
        }
        return false;
    }

    pid_t m_pid = -1;   // the Xvfb process
    std::string m_name; // display name, ":N"
};

} // namespace vantu::testing
