// The SANE helper process seen from outside: the program never maps SANE,
// signals end a slow scan within a second with the helper gone, a stuck
// helper is a scanner that stops answering (the program sleeping meanwhile),
// pauses of the program give the right picture or a failed scan, and a
// signal at any moment of the scanner's set-up leaves nothing attached.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/sane_runs.h"
#include "common/virtual_display.h"

namespace vantu::testing {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A slow device: a whole-bed colour scan at -r4 takes some seconds (the
// backend waits 200 ms, its longest, before each of its buffers; small reads).
constexpr const char* SLOW = "test-picture=Grid;read-limit=yes;read-limit-size=64;read-delay=yes;"
                             "read-delay-duration=200000";
// A scan of about two seconds, in pieces (the backend waits before each of its
// buffers, not each read).
constexpr const char* STEADY = "test-picture=Color pattern;read-limit=yes;read-limit-size=2000;read-delay=yes;"
                               "read-delay-duration=150000";
// What a pass prints as it starts.
constexpr const char* PASS_STARTS = "を走査します.";

std::string text_of(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The process's children (from every thread of it).
std::vector<pid_t> children_of(pid_t pid)
{
    std::vector<pid_t> kids;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::istringstream in(text_of(task.path().string() + "/children"));
        for (pid_t k; in >> k;)
            kids.push_back(k);
    }
    return kids;
}

// True while the process exists and has not ended (a zombie has).
bool running(pid_t pid)
{
    const std::string stat = text_of("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// User and system CPU time of the process, in seconds.
double cpu_seconds(pid_t pid)
{
    const std::string stat = text_of("/proc/" + std::to_string(pid) + "/stat");
    std::istringstream in(stat.substr(stat.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int k = 3; k <= 15 && in >> field; ++k) {
        if (k == 14)
            utime = std::stoull(field);
        if (k == 15)
            stime = std::stoull(field);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// Waits (at most 20 s) until the process has its handlers of SIGINT, SIGTERM,
// SIGHUP and SIGQUIT in place (the first thing the program does); false when
// they never come, or the process ended first.
bool handles_signals(pid_t pid)
{
    const unsigned long long wanted = (1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1)) | (1ull << (SIGHUP - 1)) |
                                      (1ull << (SIGQUIT - 1));
    for (const auto end = Clock::now() + std::chrono::seconds(20); Clock::now() < end && running(pid);) {
        const std::string status = text_of("/proc/" + std::to_string(pid) + "/status");
        const std::size_t at = status.find("SigCgt:");
        if (at != std::string::npos && (std::stoull(status.substr(at + 7), nullptr, 16) & wanted) == wanted)
            return true;
        std::this_thread::sleep_for(milliseconds(1));
    }
    return false;
}

// A headless SANE colour scan of the whole bed, running in the background.
class SaneScanRun {
public:
    SaneScanRun(const SaneConfig& c, const std::string& options, const std::string& scanner = "sane:test:0",
                const std::map<std::string, std::string>& env = {})
    {
        save_whole_bed_at_4(m_dir);
        ProgramRun r = sane_run(m_dir, c, {"-sb", "-ps-", "-r4", m_dir.output_word()}, "RET", scanner, options);
        for (const auto& [name, value] : env)
            r.env[name] = value;
        m_program = std::make_unique<BackgroundProgram>(r.args, r.env, r.cwd);
    }
    BackgroundProgram& program() { return *m_program; }
    const ScanRunDir& dir() const { return m_dir; }
    // The helper, once the scan's first pass has started; 0 when none came.
    pid_t helper()
    {
        if (!m_program->wait_for_err(PASS_STARTS, std::chrono::seconds(20)))
            return 0;
        const std::vector<pid_t> kids = children_of(m_program->pid());
        return kids.empty() ? 0 : kids.front();
    }
    // Waits for the end (at most `limit`); how long it took, or `limit` when it did not end.
    Clock::duration end_within(Clock::duration limit)
    {
        const auto start = Clock::now();
        while (!m_program->exited()) {
            if (Clock::now() - start >= limit)
                return limit;
            std::this_thread::sleep_for(milliseconds(5));
        }
        return Clock::now() - start;
    }
    // Nothing of the run is left: no output, no bank, no spool.
    void expect_nothing_left() const
    {
        EXPECT_TRUE(m_dir.outputs().empty()) << ScanRunDir::describe(m_dir.outputs());
        EXPECT_TRUE(ScanRunDir::banks_in(m_dir.tmp()).empty());
    }
    std::string picture() const { return file_bytes(m_dir.path() + "/out/scan.BMP"); }

private:
    ScanRunDir m_dir;
    std::unique_ptr<BackgroundProgram> m_program;
};

TEST(SaneHelper, TheProgramNeverMapsSane)
{
    SaneConfig c;
    SaneScanRun run(c, SLOW);
    const pid_t helper = run.helper();
    ASSERT_NE(helper, 0) << run.program().err();
    const pid_t program = run.program().pid();
    EXPECT_EQ(text_of("/proc/" + std::to_string(program) + "/maps").find("libsane"), std::string::npos);
    EXPECT_NE(text_of("/proc/" + std::to_string(helper) + "/maps").find("libsane"), std::string::npos);
    // None of the program's files reach the helper: not the temporary
    // directory's lock, nothing else of the run's directory.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(helper) + "/fd", ec)) {
        const std::string target = std::filesystem::read_symlink(e.path(), ec).string();
        EXPECT_EQ(target.rfind(run.dir().path(), 0), std::string::npos) << target;
    }
    kill(program, SIGTERM);
    EXPECT_LT(run.end_within(std::chrono::seconds(5)), std::chrono::seconds(1));
}

TEST(SaneHelper, SignalsEndASlowScanWithinASecond)
{
    SaneConfig c;
    std::vector<std::future<void>> runs;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        runs.push_back(std::async(std::launch::async, [&c, sig] {
            SCOPED_TRACE(sig);
            SaneScanRun run(c, SLOW);
            const pid_t helper = run.helper();
            ASSERT_NE(helper, 0) << run.program().err();
            std::this_thread::sleep_for(milliseconds(300));
            kill(run.program().pid(), sig);
            EXPECT_LT(run.end_within(std::chrono::seconds(10)), std::chrono::seconds(1));
            EXPECT_EQ(run.program().wait(std::chrono::seconds(10)), 255);
            const std::string err = run.program().err();
            EXPECT_NE(err.find(INTERRUPTED_MESSAGE), std::string::npos) << err;
            EXPECT_EQ(err.find("vantu: SANE:"), std::string::npos) << err;
            EXPECT_EQ(err.find(SCANNER_LEFT_ATTACHED), std::string::npos) << err;
            EXPECT_FALSE(running(helper));
            run.expect_nothing_left();
        }));
    for (auto& r : runs)
        r.get();
}

// The end of a run that a signal stopped: status 255, no SANE error made up, no
// helper left, nothing of the run left.
void expect_stopped_cleanly(int status, const std::string& log, const std::vector<pid_t>& helpers, const ScanRunDir& d)
{
    EXPECT_EQ(status, 255) << log;
    EXPECT_NE(log.find("中断しました."), std::string::npos) << log;
    EXPECT_EQ(log.find("vantu: SANE:"), std::string::npos) << log;
    EXPECT_EQ(log.find(SCANNER_LEFT_ATTACHED), std::string::npos) << log;
    for (pid_t h : helpers)
        EXPECT_FALSE(running(h));
    EXPECT_TRUE(d.outputs().empty()) << ScanRunDir::describe(d.outputs());
    EXPECT_TRUE(ScanRunDir::banks_in(d.tmp()).empty());
}

TEST(SaneHelper, SignalsEndASlowScanInAWindowWithinASecond)
{
    if (!have_tool("Xvfb"))
        GTEST_SKIP() << "needs Xvfb";
    VirtualDisplay x;
    ASSERT_FALSE(x.name().empty());
    SaneConfig c;
    std::vector<std::future<void>> runs;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        runs.push_back(std::async(std::launch::async, [&, sig] {
            SCOPED_TRACE(sig);
            SaneScanRun run(c, SLOW, "sane:test:0", {{"DISPLAY", x.name()}, {"VANTU_DISPLAY", "window"}});
            const pid_t helper = run.helper();
            ASSERT_NE(helper, 0) << run.program().err();
            std::this_thread::sleep_for(milliseconds(300));
            kill(run.program().pid(), sig);
            EXPECT_LT(run.end_within(std::chrono::seconds(10)), std::chrono::seconds(1));
            expect_stopped_cleanly(run.program().wait(std::chrono::seconds(10)), run.program().err(), {helper},
                                   run.dir());
        }));
    for (auto& r : runs)
        r.get();
}

// The program in terminal mode in a tmux pane of its own: a whole-bed colour
// scan of a slow device; the pane's shell writes the status to a file.
class TmuxScanRun {
public:
    TmuxScanRun(const SaneConfig& c)
    {
        static std::atomic<int> counter{0};
        m_socket = "vantu-sane-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
        save_whole_bed_at_4(m_dir);
        const char* path = std::getenv("PATH");
        const std::string env =
            "env -i PATH=" + shell_quote(path ? path : "/usr/bin:/bin") + " HOME=" + shell_quote(m_dir.path()) +
            " TMP=" + shell_quote(m_dir.tmp()) + " TERM=tmux-256color LANG=C.UTF-8 VANTU_CHARSET=utf8" +
            " VANTU_DISPLAY=terminal VANTU_SCANNER=sane:test:0 SANE_CONFIG_DIR=" + shell_quote(c.path()) +
            " VANTU_SANE_OPTIONS=" + shell_quote(SLOW) + " VANTU_KEYS=RET";
        const std::string command = "cd " + shell_quote(m_dir.path()) + " && " + env + " " +
                                    shell_quote(VANTU_BINARY) + " -sb -ps- -r4 " + shell_quote(m_dir.output_word()) +
                                    "; echo $? > status.tmp && mv status.tmp status; sleep 600";
        m_ok = tmux("-f /dev/null new-session -d -x 100 -y 30 -s t " + shell_quote(command)).status == 0;
    }
    ~TmuxScanRun() { tmux("kill-server"); }
    bool ok() const { return m_ok; }
    const ScanRunDir& dir() const { return m_dir; }
    std::string screen() const { return tmux("capture-pane -p -S -100 -t t").output; }
    // The program, once it runs with its helper; 0 when it does not come.
    pid_t program(pid_t& helper) const
    {
        const std::string shell = tmux("display-message -p -t t '#{pane_pid}'").output;
        for (const auto end = Clock::now() + std::chrono::seconds(20); Clock::now() < end;) {
            for (pid_t p : children_of(std::atoi(shell.c_str()))) {
                const std::vector<pid_t> kids = children_of(p);
                if (!kids.empty()) {
                    helper = kids.front();
                    return p;
                }
            }
            std::this_thread::sleep_for(milliseconds(10));
        }
        return 0;
    }
    // The program's status once the shell has written it.
    std::optional<int> status() const
    {
        const std::string text = text_of(m_dir.path() + "/status");
        if (text.empty())
            return std::nullopt;
        return std::atoi(text.c_str());
    }

private:
    CommandResult tmux(const std::string& args) const
    {
        return run_command("tmux -L " + m_socket + " " + args + " 2>/dev/null");
    }

    ScanRunDir m_dir;
    std::string m_socket; // the tmux server's socket name
    bool m_ok = false;    // its session runs
};

TEST(SaneHelper, SignalsEndASlowScanInATerminalWithinASecond)
{
    if (!have_tool("tmux"))
        GTEST_SKIP() << "needs tmux";
    SaneConfig c;
    std::vector<std::future<void>> runs;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        runs.push_back(std::async(std::launch::async, [&c, sig] {
            SCOPED_TRACE(sig);
            TmuxScanRun run(c);
            ASSERT_TRUE(run.ok());
            pid_t helper = 0;
            const pid_t program = run.program(helper);
            ASSERT_NE(program, 0) << run.screen();
            // Into the scan (the helper comes with the set-up).
            std::this_thread::sleep_for(milliseconds(600));
            kill(program, sig);
            const auto start = Clock::now();
            while (!run.status() && Clock::now() - start < std::chrono::seconds(10))
                std::this_thread::sleep_for(milliseconds(5));
            EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
            ASSERT_TRUE(run.status().has_value()) << run.screen();
            expect_stopped_cleanly(*run.status(), run.screen(), {helper}, run.dir());
        }));
    for (auto& r : runs)
        r.get();
}

TEST(SaneHelper, AStuckHelperIsAScannerThatStopsAnswering)
{
    SaneConfig c;
    SaneScanRun run(c, SLOW, "sane:test:0,timeout=2");
    const pid_t helper = run.helper();
    ASSERT_NE(helper, 0) << run.program().err();
    kill(helper, SIGSTOP);
    const pid_t program = run.program().pid();
    const double cpu_before = cpu_seconds(program);
    const auto start = Clock::now();
    double cpu = cpu_before;
    auto last_look = start;
    while (!run.program().exited() && Clock::now() - start < std::chrono::seconds(60)) {
        if (running(program)) {
            cpu = cpu_seconds(program);
            last_look = Clock::now();
        }
        std::this_thread::sleep_for(milliseconds(100));
    }
    ASSERT_EQ(run.program().wait(std::chrono::seconds(1)), 255);
    const double wall = std::chrono::duration<double>(last_look - start).count();
    EXPECT_GT(wall, 2.0);
    EXPECT_LT(cpu - cpu_before, 0.1 * wall) << "the program spun while the link waited";
    const std::string err = run.program().err();
    EXPECT_NE(err.find("[Vantu]: スキャナが応答しません.\r\n"), std::string::npos) << err;
    EXPECT_NE(err.find("vantu: SANE: no data from the scanner for 2 seconds\n"), std::string::npos) << err;
    EXPECT_FALSE(running(helper));
    run.expect_nothing_left();
}

// The picture of STEADY, whole.
std::string steady_reference(const SaneConfig& c)
{
    SaneScanRun run(c, STEADY);
    EXPECT_EQ(run.program().wait(std::chrono::seconds(60)), 0) << run.program().err();
    return run.picture();
}

// A run paused by `pauses` (when to stop it after its first pass starts, and
// for how long). Pauses far shorter than the device's time-out and the
// link's waits give the reference picture, never another one, nor a failed scan.
void expect_right_picture(const SaneConfig& c, const std::string& reference,
                          const std::vector<std::pair<milliseconds, milliseconds>>& pauses)
{
    SaneScanRun run(c, STEADY);
    ASSERT_NE(run.helper(), 0) << run.program().err();
    const pid_t program = run.program().pid();
    const auto start = Clock::now();
    for (const auto& [at, length] : pauses) {
        std::this_thread::sleep_until(start + at);
        kill(program, SIGSTOP);
        std::this_thread::sleep_for(length);
        kill(program, SIGCONT);
    }
    EXPECT_EQ(run.program().wait(std::chrono::seconds(90)), 0) << run.program().err();
    EXPECT_TRUE(run.picture() == reference) << "a paused scan gave another picture";
    EXPECT_TRUE(ScanRunDir::banks_in(run.dir().tmp()).empty());
}

TEST(SaneHelper, PausesGiveTheRightPicture)
{
    SaneConfig c;
    const std::string reference = steady_reference(c);
    ASSERT_EQ(reference.size(), 54u + 400u * 640u * 3u);
    std::mt19937 random(18);
    std::vector<std::future<void>> runs;
    // Twenty moments of the scan, each paused for 0.1 to 3 s.
    for (int k = 0; k < 20; ++k) {
        const milliseconds at(k * 100);
        const milliseconds length(100 + random() % 2900);
        runs.push_back(std::async(std::launch::async, [&, at, length] {
            SCOPED_TRACE(std::to_string(at.count()) + " ms + " + std::to_string(length.count()) + " ms");
            expect_right_picture(c, reference, {{at, length}});
        }));
    }
    // A storm of forty short pauses.
    std::vector<std::pair<milliseconds, milliseconds>> storm;
    for (int k = 0; k < 40; ++k)
        storm.push_back({milliseconds(k * 40), milliseconds(5 + random() % 30)});
    runs.push_back(std::async(std::launch::async, [&] { expect_right_picture(c, reference, storm); }));
    for (auto& r : runs)
        r.get();
}

TEST(SaneHelper, SignalsDuringTheSetUpLeaveNoScannerAttached)
{
    SaneConfig c;
    constexpr int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    std::mt19937 random(20);
    std::vector<std::future<void>> runs;
    for (int k = 0; k < 100; ++k) {
        const milliseconds at(random() % 600);
        const int sig = signals[k % 4];
        runs.push_back(std::async(std::launch::async, [&c, at, sig] {
            SCOPED_TRACE(std::to_string(at.count()) + " ms, signal " + std::to_string(sig));
            SaneScanRun run(c, SLOW);
            ASSERT_TRUE(handles_signals(run.program().pid())) << run.program().err();
            std::this_thread::sleep_for(at);
            const std::vector<pid_t> helpers = children_of(run.program().pid());
            kill(run.program().pid(), sig);
            EXPECT_EQ(run.program().wait(std::chrono::seconds(30)), 255);
            const std::string err = run.program().err();
            EXPECT_EQ(err.find(SCANNER_LEFT_ATTACHED), std::string::npos) << err;
            EXPECT_EQ(err.find("vantu: SANE:"), std::string::npos) << err;
            for (pid_t h : helpers)
                EXPECT_FALSE(running(h));
            run.expect_nothing_left();
        }));
        if (runs.size() == 25) {
            for (auto& r : runs)
                r.get();
            runs.clear();
        }
    }
    for (auto& r : runs)
        r.get();
}

} // namespace
} // namespace vantu::testing
