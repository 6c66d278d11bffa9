// Processor time of the program idling on the framing screen, in the window or
// the terminal front end.
//
//   bench_frontend_idle window|terminal [SECONDS]
//
// Runs build/vantu (beside this program) with the simulated scanner and no
// preview offer (-ps-), so that it goes straight to the framing screen, and
// presses no key. Once the framing screen is up (its panel on standard error in
// window mode, where standard error carries the raw console stream
// (VANTU_CONSOLE=raw); the terminal taken in terminal mode, given a moment to settle)
// it measures the child's processor time (user + system, /proc/PID/stat) over
// SECONDS of wall time (default 60) and prints it as a percentage of one core.
// Then it ends the child with SIGTERM and prints the whole run's time from
// getrusage. The target is below 2 %.
//
// Window mode needs a display: run it under xvfb-run (bench/frontend_idle.sh).
// Terminal mode makes its own pseudo-terminal of 100 x 30 cells.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// User + system time of a process in seconds, or -1 when it cannot be read.
double process_seconds(pid_t pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // Fields after the command name (which ends with the last ')'): state is field 3.
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream rest(text.substr(close + 2));
    std::vector<std::string> fields;
    std::string w;
    while (rest >> w)
        fields.push_back(w);
    if (fields.size() < 13)
        return -1;
    // utime and stime are fields 14 and 15: indexes 11 and 12 after the name.
    const double ticks = std::stod(fields[11]) + std::stod(fields[12]);
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::string program_path()
{
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (self.parent_path() / "vantu").string();
}

// Reads what is there on fd into text (without blocking for more than ms).
bool drain(int fd, std::string& text, int ms)
{
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0)
        return true;
    char buffer[65536];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0)
        return false;
    text.append(buffer, static_cast<std::size_t>(n));
    // Only the recent part is needed to find the markers.
    if (text.size() > (1u << 20))
        text.erase(0, text.size() - (1u << 16));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || (std::strcmp(argv[1], "window") != 0 && std::strcmp(argv[1], "terminal") != 0)) {
        std::fprintf(stderr, "usage: %s window|terminal [SECONDS]\n", argv[0]);
        return 2;
    }
    const bool window = std::strcmp(argv[1], "window") == 0;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 60.0;
    if (window && !std::getenv("DISPLAY")) {
        std::fprintf(stderr, "window mode needs a display (run under xvfb-run)\n");
        return 2;
    }
    const std::string vantu = program_path();
    char dir_template[] = "/tmp/vantu-bench-XXXXXX";
    if (!mkdtemp(dir_template)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string dir = dir_template;

    std::vector<std::string> env{"HOME=" + dir,        "XDG_STATE_HOME=" + dir + "/state",
                                 "TMP=" + dir + "/",   "VANTU_SCANNER=sim",
                                 "VANTU_CHARSET=utf8", std::string("VANTU_DISPLAY=") + argv[1],
                                 "TERM=xterm-256color", "VANTU_CONSOLE=raw"};
    for (const char* name : {"PATH", "DISPLAY", "XAUTHORITY"})
        if (const char* v = std::getenv(name))
            env.push_back(std::string(name) + "=" + v);
    std::vector<std::string> args{vantu, "-sb", "-ps-", dir + "/out"};

    int out_fd = -1;
    pid_t pid = -1;
    if (window) {
        int err_pipe[2];
        if (pipe(err_pipe) != 0)
            return 1;
        pid = fork();
        if (pid == 0) {
            const int null_fd = open("/dev/null", O_RDWR);
            dup2(null_fd, 0);
            dup2(null_fd, 1);
            dup2(err_pipe[1], 2);
            close(err_pipe[0]);
        }
        close(err_pipe[1]);
        out_fd = err_pipe[0];
    } else {
        winsize ws{};
        ws.ws_col = 100;
        ws.ws_row = 30;
        pid = forkpty(&out_fd, nullptr, nullptr, &ws);
    }
    if (pid < 0) {
        std::perror("fork");
        return 1;
    }
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(121);
        std::vector<char*> argp, envp;
        for (auto& a : args)
            argp.push_back(a.data());
        argp.push_back(nullptr);
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        execve(vantu.c_str(), argp.data(), envp.data());
        _exit(127);
    }

    // Wait for the framing screen.
    const std::string marker = window ? "(ppi)" : "\x1b[?1049h";
    std::string text;
    const auto give_up = Clock::now() + std::chrono::seconds(60);
    bool alive = true;
    while (alive && text.find(marker) == std::string::npos && Clock::now() < give_up)
        alive = drain(out_fd, text, 100);
    if (text.find(marker) == std::string::npos) {
        std::fprintf(stderr, "the framing screen did not come up; output so far:\n%s\n", text.c_str());
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        std::filesystem::remove_all(dir);
        return 1;
    }
    // Let the screen settle (panel drawn, first redraws done).
    const auto settle = Clock::now() + std::chrono::seconds(2);
    while (alive && Clock::now() < settle)
        alive = drain(out_fd, text, 50);

    const double cpu_start = process_seconds(pid);
    const auto wall_start = Clock::now();
    const auto wall_end = wall_start + std::chrono::duration<double>(seconds);
    while (alive && Clock::now() < wall_end)
        alive = drain(out_fd, text, 100);
    const double cpu_end = process_seconds(pid);
    const double wall = std::chrono::duration<double>(Clock::now() - wall_start).count();

    kill(pid, SIGTERM);
    while (drain(out_fd, text, 200)) {
    }
    int status = 0;
    waitpid(pid, &status, 0);
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const double whole = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::filesystem::remove_all(dir);

    if (!alive || cpu_start < 0 || cpu_end < 0) {
        std::fprintf(stderr, "the program ended during the measurement\n");
        return 1;
    }
    const double percent = 100.0 * (cpu_end - cpu_start) / wall;
    std::printf("%s: %.2f %% of one core on the framing screen over %.1f s (target below 2 %%); "
                "whole run %.2f s of processor time\n",
                argv[1], percent, wall, whole);
    return 0;
}
