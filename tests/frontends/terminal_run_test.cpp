// The whole program in terminal mode inside tmux: the panel is drawn in the
// terminal, keys (plain and with SHIFT) move and size the frame, Return starts
// the scan, Ctrl+C ends the run, and afterwards the terminal is back in its
// normal mode. Skipped when tmux is missing.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/background_program.h"
#include "common/run_program.h"
#include "common/virtual_display.h"

namespace {

using namespace std::chrono_literals;
using vantu::testing::have_tool;
using vantu::testing::run_command;
using vantu::testing::shell_quote;
using vantu::testing::TempDir;

// A tmux server of its own with one pane (100 x 30 unless told) running a shell command.
class TmuxPane {
public:
    explicit TmuxPane(const std::string& command, int columns = 100, int rows = 30)
    {
        static std::atomic<int> counter{0};
        m_socket = "vantu-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
        m_ok = tmux("-f /dev/null new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
                    " -s t " + shell_quote(command))
                   .status == 0;
    }
    ~TmuxPane() { tmux("kill-server"); }
    bool ok() const { return m_ok; }

    vantu::testing::CommandResult tmux(const std::string& args) const
    {
        return run_command("tmux -L " + m_socket + " " + args + " 2>/dev/null");
    }
    std::string capture() const { return tmux("capture-pane -p -t t").output; }
    std::string format(const std::string& f) const
    {
        std::string out = tmux("display-message -p -t t " + shell_quote(f)).output;
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
        return out;
    }
    void keys(const std::string& names) const { tmux("send-keys -t t " + names); }
    // Waits until the pane shows the text.
    bool wait_for(const std::string& text, std::chrono::seconds limit) const
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (capture().find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

private:
    std::string m_socket; // the server's socket name
    bool m_ok = false;    // the session is running
};

class TerminalRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!have_tool("tmux"))
            GTEST_SKIP() << "needs tmux";
        std::filesystem::create_directories(m_dir / "tmp");
    }

    // The shell command of a run: the program, then its status, the terminal's
    // mode, and a long pause so the pane stays to be read.
    // `term`: the TERM of the run ("" leaves it unset).
    std::string command(const std::string& keys, const std::string& display = "VANTU_DISPLAY=terminal",
                        const std::string& term = "tmux-256color") const
    {
        std::string env = "env -i PATH=" + shell_quote(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin") +
                          " HOME=" + shell_quote(m_dir.path()) + " XDG_STATE_HOME=" + shell_quote(m_dir / "state") +
                          " TMP=" + shell_quote(m_dir / "tmp/") + " " + display + " VANTU_CHARSET=utf8" +
                          " VANTU_SCANNER=sim VANTU_KEYS=" + shell_quote(keys) + (term.empty() ? "" : " TERM=" + term) +
                          " LANG=C.UTF-8";
        return "cd " + shell_quote(m_dir.path()) + " && " + env + " " + shell_quote(VANTU_BINARY) + " -sb " +
               shell_quote(m_dir / "out") + "; echo \"status=$?\"; stty -a | tr ' ;' '\\n\\n' | grep -E '^-?(icanon|echo|isig)$' | tr '\\n' ' '; echo end-of-mode; sleep 600";
    }

    // The terminal's mode after the run as the pane shows it.
    static void expect_normal_mode(const TmuxPane& pane)
    {
        ASSERT_TRUE(pane.wait_for("end-of-mode", 10s)) << pane.capture();
        const std::string screen = pane.capture();
        const std::string mode = screen.substr(0, screen.find("end-of-mode"));
        for (const char* flag : {"icanon", "isig", "echo"}) {
            EXPECT_NE(mode.find(std::string(flag) + " "), std::string::npos) << flag << "\n" << screen;
            EXPECT_EQ(mode.find(std::string("-") + flag + " "), std::string::npos) << flag << "\n" << screen;
        }
        EXPECT_EQ(pane.format("#{alternate_on}"), "0");
        EXPECT_EQ(pane.format("#{cursor_flag}"), "1");
    }

    // An empty temporary directory and no output: the next run is a first
    // run again.
    void fresh_tmp() const
    {
        std::filesystem::remove(m_dir / "out.BMP");
        std::filesystem::remove_all(m_dir / "tmp");
        std::filesystem::create_directories(m_dir / "tmp");
    }

    TempDir m_dir; // the run's directory, also HOME and TMP
};

TEST_F(TerminalRun, KeysMoveAndSizeTheFrameAndReturnScans)
{
    TmuxPane pane(command("WAIT:642"));
    ASSERT_TRUE(pane.ok());
    // The panel, drawn in the terminal: start point x 2.50, y 4.00; length x 5.00.
    ASSERT_TRUE(pane.wait_for("(ppi)", 90s)) << pane.capture();
    ASSERT_TRUE(pane.wait_for("2.50", 10s)) << pane.capture();
    EXPECT_EQ(pane.format("#{alternate_on}"), "1");
    std::this_thread::sleep_for(1000ms); // the framing screen empties the key buffer once drawn

    pane.keys("Up");
    pane.keys("Up");
    pane.keys("Right");
    EXPECT_TRUE(pane.wait_for("2.55", 10s)) << pane.capture();
    EXPECT_TRUE(pane.wait_for("4.02", 10s)) << pane.capture();
    pane.keys("S-Up"); // SHIFT+up: the frame grows by one dot
    EXPECT_TRUE(pane.wait_for("5.02", 10s)) << pane.capture();

    pane.keys("Enter");
    ASSERT_TRUE(pane.wait_for("status=", 300s)) << pane.capture();
    EXPECT_TRUE(pane.wait_for("status=0", 1s)) << pane.capture();
    EXPECT_TRUE(std::filesystem::exists(m_dir / "out.BMP"));
    // The log's last lines stay visible after the run, each message once.
    const std::string screen = pane.capture();
    EXPECT_NE(screen.find("\n[Vantu]: 終わりました\n"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("読み取り中です."), screen.rfind("読み取り中です.")) << screen;
    expect_normal_mode(pane);
}

TEST_F(TerminalRun, ResizedTerminalRedrawsThenCtrlCEndsTheRun)
{
    TmuxPane pane(command("WAIT:642"));
    ASSERT_TRUE(pane.ok());
    ASSERT_TRUE(pane.wait_for("(ppi)", 90s)) << pane.capture();
    // Twice the text screen's size: two terminal cells per text cell, ASCII
    // in its full-width form.
    pane.tmux("resize-window -t t -x 170 -y 52");
    EXPECT_TRUE(pane.wait_for("\uFF08\uFF50\uFF50\uFF49\uFF09", 10s)) << pane.capture(); // （ｐｐｉ）
    pane.keys("C-c");
    ASSERT_TRUE(pane.wait_for("status=", 30s)) << pane.capture();
    const std::string screen = pane.capture();
    EXPECT_NE(screen.find("status=255"), std::string::npos) << screen;
    // The log's last lines stay, the interruption on a line of its own; the
    // panel went with the screen.
    EXPECT_NE(screen.find("\n[Vantu]: 中断しました.\n"), std::string::npos) << screen;
    EXPECT_NE(screen.find("[Vantu]: 試し読み中です."), std::string::npos) << screen;
    EXPECT_EQ(screen.find("(ppi)"), std::string::npos) << screen;
    expect_normal_mode(pane);
}

} // namespace

namespace {

// Questions take one key, as on the PC-98: "y" alone answers the replace
// question (asked before the terminal is taken), and no Return is left over
// to answer the trial-read question that follows.
// Stopped from outside on the framing screen (SIGTSTP from another shell)
// while it runs as a job of an interactive shell: the terminal is given back
// first (its mode, the main screen, the cursor) and the shell's prompt comes
// on the main screen; after `fg` the run takes the terminal again, redraws the
// panel and takes each key at once, without echo or waiting for Return.
TEST_F(TerminalRun, StoppedFromOutsideGivesTheTerminalBackAndTakesItAgainAfterFg)
{
    if (!have_tool("bash"))
        GTEST_SKIP() << "needs bash";
    TmuxPane pane("env -i PATH=/usr/bin:/bin TERM=tmux-256color PS1='shell> ' bash --norc --noprofile -i");
    ASSERT_TRUE(pane.ok());
    ASSERT_TRUE(pane.wait_for("shell>", 10s)) << pane.capture();
    std::string line = command("WAIT:642");
    line = line.substr(0, line.find("; echo"));
    pane.tmux("send-keys -t t -l " + shell_quote(line));
    pane.keys("Enter");
    ASSERT_TRUE(pane.wait_for("(ppi)", 90s)) << pane.capture();
    ASSERT_TRUE(pane.wait_for("2.50", 10s)) << pane.capture();
    std::this_thread::sleep_for(1000ms); // the framing screen empties the key buffer once drawn
    // The program itself (its command line begins with its path), not the shell that asks.
    std::string pid = run_command("pgrep -f -- " + shell_quote(std::string("^") + VANTU_BINARY + " -sb " + (m_dir / "out"))).output;
    pid = pid.substr(0, pid.find('\n'));
    ASSERT_FALSE(pid.empty());

    run_command("kill -TSTP " + pid);
    EXPECT_TRUE(pane.wait_for("Stopped", 10s)) << pane.capture();
    EXPECT_EQ(pane.format("#{alternate_on}"), "0");
    EXPECT_EQ(pane.format("#{cursor_flag}"), "1");
    EXPECT_EQ(pane.capture().find("(ppi)"), std::string::npos) << pane.capture();

    pane.tmux("send-keys -t t -l fg");
    pane.keys("Enter");
    EXPECT_TRUE(pane.wait_for("(ppi)", 10s)) << pane.capture();
    EXPECT_EQ(pane.format("#{alternate_on}"), "1");
    std::this_thread::sleep_for(500ms);
    // Arrows move the frame at once: no line waits for Return, nothing echoes.
    pane.keys("Up");
    pane.keys("Up");
    EXPECT_TRUE(pane.wait_for("2.55", 10s)) << pane.capture();
    EXPECT_EQ(pane.capture().find("^["), std::string::npos) << pane.capture();
    pane.keys("Escape");
    ASSERT_TRUE(pane.wait_for("shell>", 30s)) << pane.capture();
    pane.tmux("send-keys -t t -l " + shell_quote("echo status=$?"));
    pane.keys("Enter");
    EXPECT_TRUE(pane.wait_for("status=0", 10s)) << pane.capture();
    EXPECT_FALSE(std::filesystem::exists(m_dir / "out.BMP"));
}

TEST_F(TerminalRun, QuestionsTakeOneKeyWithoutReturn)
{
    std::ofstream(m_dir / "out.BMP") << "old picture";
    std::ofstream(m_dir / "tmp/~VNTIMAG.frm", std::ios::binary) << std::string(128000, '\x55');
    TmuxPane pane(command(""));
    ASSERT_TRUE(pane.ok());
    ASSERT_TRUE(pane.wait_for("すでに存在しています.", 30s)) << pane.capture();
    EXPECT_EQ(pane.format("#{alternate_on}"), "0"); // asked before the screen is up
    pane.keys("y");
    ASSERT_TRUE(pane.wait_for("試し読みしますか", 30s)) << pane.capture();
    EXPECT_EQ(pane.format("#{alternate_on}"), "1");
    EXPECT_FALSE(std::filesystem::exists(m_dir / "out.BMP")); // the old file is gone, as "y" asks
    // The question waits: nothing answered it.
    std::this_thread::sleep_for(1000ms);
    EXPECT_NE(pane.capture().find("試し読みしますか"), std::string::npos) << pane.capture();
    pane.keys("Escape");
    ASSERT_TRUE(pane.wait_for("status=", 30s)) << pane.capture();
    const std::string screen = pane.capture();
    EXPECT_NE(screen.find("status=0"), std::string::npos) << screen;
    EXPECT_NE(screen.find("[Vantu]: 中止しました."), std::string::npos) << screen;
    expect_normal_mode(pane);
}

// In window mode too, the question asked before the window opens takes one
// key on the terminal; the window then opens and serves the run.
TEST_F(TerminalRun, WindowModeQuestionOnTheTerminalTakesOneKey)
{
    if (!have_tool("Xvfb") || !have_tool("xdotool"))
        GTEST_SKIP() << "needs Xvfb and xdotool";
    vantu::testing::VirtualDisplay x;
    ASSERT_FALSE(x.name().empty()) << "Xvfb did not start";
    std::ofstream(m_dir / "out.BMP") << "old picture";
    TmuxPane pane(command("WAIT:642", "VANTU_DISPLAY=window DISPLAY=" + x.name()));
    ASSERT_TRUE(pane.ok());
    ASSERT_TRUE(pane.wait_for("すでに存在しています.", 30s)) << pane.capture();
    pane.keys("y");
    std::string window;
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (window.empty() && std::chrono::steady_clock::now() < end) {
        auto r = x.run("xdotool search --name '^Vantu$'");
        if (r.status == 0)
            window = r.output.substr(0, r.output.find('\n'));
        else
            std::this_thread::sleep_for(100ms);
    }
    ASSERT_FALSE(window.empty()) << "no window\n" << pane.capture();
    ASSERT_TRUE(pane.wait_for("緑色 : 残り  0 %", 60s)) << pane.capture(); // the trial read is over
    std::this_thread::sleep_for(1500ms);
    x.run("xdotool windowfocus --sync " + window);
    x.run("xdotool key Escape"); // leaves the framing screen
    ASSERT_TRUE(pane.wait_for("status=", 30s)) << pane.capture();
    const std::string screen = pane.capture();
    EXPECT_NE(screen.find("status=0"), std::string::npos) << screen;
    EXPECT_NE(screen.find("[Vantu]: 中止します."), std::string::npos) << screen;
    expect_normal_mode(pane);
}

// The share of the picture's half cells that a pane shows black: the pane as
// captured with its escape sequences, "▀" cells counting an upper and a lower
// half, blank cells two halves of their background.
// The colour of an entry of xterm's 256-colour palette (the cube and the greys;
// the sixteen basic colours as their dim and bright forms).
unsigned xterm_palette(int n)
{
    if (n < 16) {
        const unsigned level = n < 8 ? 0x80 : 0xFF;
        return (n & 1 ? level << 16 : 0) | (n & 2 ? level << 8 : 0) | (n & 4 ? level : 0);
    }
    if (n >= 232) {
        const auto v = static_cast<unsigned>(8 + 10 * (n - 232));
        return v << 16 | v << 8 | v;
    }
    const int levels[6] = {0, 95, 135, 175, 215, 255};
    const int c = n - 16;
    return static_cast<unsigned>(levels[c / 36] << 16 | levels[c / 6 % 6] << 8 | levels[c % 6]);
}

double black_share(const std::string& captured)
{
    long black = 0, halves = 0;
    unsigned fg = 0xFFFFFF, bg = 0;
    for (std::size_t i = 0; i < captured.size();) {
        if (captured[i] == '\x1b' && i + 1 < captured.size() && captured[i + 1] == '[') {
            std::size_t j = i + 2;
            while (j < captured.size() && !(captured[j] >= 0x40 && captured[j] <= 0x7E))
                ++j;
            const std::string p = captured.substr(i + 2, j - i - 2);
            if (j < captured.size() && captured[j] == 'm') {
                std::vector<int> v;
                std::size_t at = 0;
                while (at <= p.size()) {
                    const std::size_t semi = std::min(p.find(';', at), p.size());
                    v.push_back(semi > at ? std::stoi(p.substr(at, semi - at)) : 0);
                    at = semi + 1;
                }
                for (std::size_t k = 0; k < v.size(); ++k) {
                    if (v[k] == 0) {
                        fg = 0xFFFFFF;
                        bg = 0;
                    } else if ((v[k] == 38 || v[k] == 48) && k + 4 < v.size() && v[k + 1] == 2) {
                        (v[k] == 38 ? fg : bg) = static_cast<unsigned>(v[k + 2] << 16 | v[k + 3] << 8 | v[k + 4]);
                        k += 4;
                    } else if ((v[k] == 38 || v[k] == 48) && k + 2 < v.size() && v[k + 1] == 5) {
                        (v[k] == 38 ? fg : bg) = xterm_palette(v[k + 2]);
                        k += 2;
                    }
                }
            }
            i = j + 1;
            continue;
        }
        if (captured.compare(i, 3, "\u2580") == 0) {
            black += (fg == 0) + (bg == 0);
            halves += 2;
            i += 3;
        } else {
            if (captured[i] == ' ') {
                black += 2 * (bg == 0);
                halves += 2;
            }
            ++i;
        }
    }
    return halves == 0 ? 1.0 : static_cast<double>(black) / static_cast<double>(halves);
}

// An 80 x 25 terminal: each half cell stands for 8 x 8 dots. The built-in
// chart after the trial read shows as the means of its dots, not mostly
// black; the help page's arrows (one column wide in the terminal, two on the
// PC-98) leave no stray characters behind them.
TEST_F(TerminalRun, ChartAndHelpPageAtTheTextScreensSize)
{
    TmuxPane pane(command("WAIT:642 DEL"), 80, 25); // DEL hides the panel: the whole chart shows
    ASSERT_TRUE(pane.ok());
    ASSERT_TRUE(pane.wait_for("\u2580", 90s)) << pane.capture();
    std::this_thread::sleep_for(1500ms);
    const std::string picture = pane.tmux("capture-pane -e -p -t t").output;
    // The chart is mostly white and grey: its black (bars, steps, lines) is
    // well under a tenth of its dots.
    EXPECT_LT(black_share(picture), 0.1) << picture;

    pane.keys("F1");
    ASSERT_TRUE(pane.wait_for("キーボードの操作", 10s)) << pane.capture();
    std::this_thread::sleep_for(500ms);
    const std::string help = pane.capture();
    EXPECT_NE(help.find("[\u2190 ][\u2191 ][\u2193 ][\u2192 ]"), std::string::npos) << help; // [← ][↑ ][↓ ][→ ]
    pane.keys("C-c");
    ASSERT_TRUE(pane.wait_for("status=255", 30s)) << pane.capture();
}

// The terminal as its terminfo entry describes it: the Linux console's
// colours and its F1, rxvt's Shift and Ctrl arrows, a VT100's screen without
// colours or an alternate screen.
TEST_F(TerminalRun, TheEntryOfTermGivesColoursScreenAndKeys)
{
    struct Case {
        const char* term;
        const char* keys;     // sent as they are, after the panel is up
        const char* shows;    // what the pane then shows
        bool alternate;       // the entry has an alternate screen
        const char* colours;  // what the captured picture's colours begin with; "" none
    };
    const Case cases[] = {
        {"linux", "\x1b[[A", "キーボードの操作", false, "\x1b[4"}, // F1: the help page
        {"rxvt", "\x1b[a", "5.02", true, "\x1b[4"},                 // Shift+Up: the frame grows
        {"rxvt", "\x1bOa", "2.90", true, "\x1b[4"},                 // Ctrl+Up: it moves 16 steps
        {"vt100", "\x1b[A", "2.52", false, ""},                      // Up, in light and dark
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.term) + " " + (c.keys + 1));
        fresh_tmp();
        TmuxPane pane(command("WAIT:642", "VANTU_DISPLAY=terminal", c.term), 80, 25);
        ASSERT_TRUE(pane.ok());
        ASSERT_TRUE(pane.wait_for("(ppi)", 90s)) << pane.capture();
        std::this_thread::sleep_for(1000ms); // the framing screen empties the key buffer once drawn
        EXPECT_EQ(pane.format("#{alternate_on}"), c.alternate ? "1" : "0");
        const std::string picture = pane.tmux("capture-pane -e -p -t t").output;
        for (const char* form : {"\x1b[38;2;", "\x1b[38;5;"})
            EXPECT_EQ(picture.find(form), std::string::npos) << form + 1;
        if (*c.colours != '\0')
            EXPECT_NE(picture.find(c.colours), std::string::npos) << picture;
        else
            for (int n = 0; n < 8; ++n) // no colour of its own, foreground or background
                for (int kind : {30, 40})
                    EXPECT_EQ(picture.find("\x1b[" + std::to_string(kind + n) + "m"), std::string::npos) << picture;
        pane.tmux("send-keys -t t -l " + shell_quote(c.keys));
        EXPECT_TRUE(pane.wait_for(c.shows, 10s)) << pane.capture();
        pane.keys("C-c");
        ASSERT_TRUE(pane.wait_for("status=255", 30s)) << pane.capture();
    }
}

// Without cursor addressing (TERM=dumb, or TERM unset) there is no screen: the
// automatic choice runs headless, a terminal asked for is refused with a reason.
TEST_F(TerminalRun, NoCursorAddressingNoScreen)
{
    for (const char* term : {"dumb", ""}) {
        SCOPED_TRACE(term);
        fresh_tmp();
        TmuxPane automatic(command("WAIT:642 RET", "VANTU_DISPLAY_UNSET=1", term));
        ASSERT_TRUE(automatic.ok());
        ASSERT_TRUE(automatic.wait_for("status=", 60s)) << automatic.capture();
        EXPECT_TRUE(automatic.wait_for("status=0", 1s)) << automatic.capture();
        EXPECT_NE(automatic.capture().find("[Vantu]: 終わりました"), std::string::npos) << automatic.capture();

        fresh_tmp();
        TmuxPane asked(command("WAIT:642 RET", "VANTU_DISPLAY=terminal", term));
        ASSERT_TRUE(asked.ok());
        ASSERT_TRUE(asked.wait_for("status=", 60s)) << asked.capture();
        const std::string screen = asked.capture();
        EXPECT_NE(screen.find("status=255"), std::string::npos) << screen;
        EXPECT_NE(screen.find("[Vantu]: 画面を開けません.\nvantu: terminal: "), std::string::npos) << screen;
    }
}

} // namespace

namespace {

// A terminal smaller than the text screen: the run says so once, in a reason
// line that waits until the terminal is given back.
TEST_F(TerminalRun, SmallTerminalIsNamedOnce)
{
    TmuxPane pane(command("UNTIL:解像度 WAIT:30 ESC"), 60, 20);
    ASSERT_TRUE(pane.ok());
    ASSERT_TRUE(pane.wait_for("status=", 60s)) << pane.capture();
    const std::string screen = pane.capture();
    const std::string reason = "vantu: the terminal is 60 x 20, smaller than"; // the pane wraps the rest
    const auto at = screen.find(reason);
    EXPECT_NE(at, std::string::npos) << screen;
    EXPECT_EQ(screen.find(reason, at + 1), std::string::npos) << "said twice\n" << screen;
    EXPECT_NE(screen.find("status=0"), std::string::npos) << screen;
}

} // namespace
