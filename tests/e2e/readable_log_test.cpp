// Standard error as a readable log, in whole headless runs: to a pipe plain
// whole lines (no escape byte, each message once, no panel or help page), to a
// terminal (a pty) with colours and the progress counts in place; the
// interruption message on a line of its own; VANTU_CONSOLE=raw keeps the exact
// console bytes; names and words holding control bytes shown escaped.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/headless_scan.h"

using namespace vantu::testing;

namespace {

std::size_t count_of(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// A first run: a trial read, the help page (any key leaves it), Return on the
// framing screen, the scan.
ProgramRun first_run(const ScanRunDir& d, const std::string& console)
{
    ProgramRun run = d.run({"-sb", d.output_word()}, "WAIT:642 HELP SPACE RET");
    run.env["VANTU_CONSOLE"] = console;
    return run;
}

// The messages of that run, each a whole line of the log.
const char* const first_run_lines[] = {
    "[Vantu]: 試し読み中です.\n",
    "[Vantu]: 読み取り中です.\n",
    "[Vantu]: 青色を走査します.\n",
    "[Vantu]: ＢＭＰファイルを作成中です.\n",
    "[Vantu]: 終わりました\n",
};

// What the framing panel and the help page write, which no log holds.
const char* const screen_texts[] = {"(ppi)", "解像度", "キーボードの操作", "┃"};

// Runs the program with standard error on a pty (no output processing),
// standard input and output on /dev/null; returns what the pty received.
ProgramResult run_on_pty(const ProgramRun& run)
{
    ProgramResult r;
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0)
        return r;
    if (pid == 0) {
        termios t{};
        if (tcgetattr(STDERR_FILENO, &t) == 0) {
            t.c_oflag &= static_cast<tcflag_t>(~OPOST);
            tcsetattr(STDERR_FILENO, TCSANOW, &t);
        }
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        exec_program_in_child(run.args, run.env, run.cwd);
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0)
            break; // EIO once the program (the only holder of the slave) is gone
        r.err.append(buffer, static_cast<std::size_t>(n));
    }
    close(master);
    int st = 0;
    waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return r;
}

TEST(ReadableLog, ToAPipeEachMessageOnceAsAPlainLine)
{
    ScanRunDir d;
    const ProgramResult r = run_program(first_run(d, "log"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\r'), std::string::npos);
    EXPECT_EQ(r.err.find('\a'), std::string::npos);
    for (const char* line : first_run_lines)
        EXPECT_EQ(count_of("\n" + r.err, std::string("\n") + line), 1u) << line << "\n" << r.err;
    for (const char* text : screen_texts)
        EXPECT_EQ(r.err.find(text), std::string::npos) << text << "\n" << r.err;
    // Every progress count is a whole line of its own (the trial read's and
    // the green pass's).
    EXPECT_EQ(count_of(r.err, "\n[Vantu]: 緑色 : 残り 50 %\n"), 2u) << r.err;
}

// The lines of the log that hold a count ("残り").
std::size_t count_lines(const std::string& log) { return count_of(log, "残り"); }

TEST(ReadableLog, ToAPipeAFewCountsAPass)
{
    // A colour scan of the whole bed (three passes and the writer's counts):
    // of each pass the last count of every tenth and its last.
    ScanRunDir d;
    d.save_whole_bed_settings();
    ProgramRun run = d.run({"-sb", "-oc", "-ps-", d.output_word()}, "RET");
    run.env["VANTU_CONSOLE"] = "log";
    const ProgramResult r = run_program(run);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_LE(count_lines(r.err), 40u) << r.err;
    for (const char* colour : {"緑", "赤", "青"}) {
        for (const char* left : {"90", "50", "10", " 0"})
            EXPECT_EQ(count_of(r.err, std::string("\n[Vantu]: ") + colour + "色 : 残り " + left + " %\n"), 1u)
                << colour << left << "\n" << r.err;
        EXPECT_EQ(count_of(r.err, std::string("\n[Vantu]: ") + colour + "色を走査します.\n"), 1u) << r.err;
    }
    for (const char* line : {"[Vantu]: 読み取り中です.\n", "[Vantu]: ＢＭＰファイルを作成中です.\n", "[Vantu]: 終わりました\n"})
        EXPECT_EQ(count_of("\n" + r.err, std::string("\n") + line), 1u) << line << "\n" << r.err;
}

TEST(ReadableLog, QuietKeepsTheQuestionsAndTheEnd)
{
    // A first run whose output exists: the replace question and the end stay;
    // the preview file's absence, the phases and every count go.
    ScanRunDir d;
    std::ofstream(d.output_word() + ".BMP") << "old";
    ProgramRun run = d.run({"--quiet", "-sb", d.output_word()}, "y WAIT:642 RET");
    run.env["VANTU_CONSOLE"] = "log";
    const ProgramResult pipe = run_program(run);
    ASSERT_EQ(pipe.status, 0) << pipe.err;
    const std::string expected = "[Vantu]: " + d.output_word() + ".BMP は,\n"
                                 "[Vantu]: すでに存在しています.  [ESC]:中止  [Y]:上書き(削除)して続行\n"
                                 "[Vantu]: 終わりました\n";
    EXPECT_EQ(pipe.err, expected);

    ScanRunDir on_pty;
    std::ofstream(on_pty.output_word() + ".BMP") << "old";
    ProgramRun pty_run = on_pty.run({"--quiet", "-sb", on_pty.output_word()}, "y WAIT:642 RET");
    pty_run.env["VANTU_CONSOLE"] = "log";
    pty_run.env["NO_COLOR"] = "1";
    pty_run.env["TERM"] = "xterm-256color";
    const ProgramResult terminal = run_on_pty(pty_run);
    ASSERT_EQ(terminal.status, 0) << terminal.err;
    EXPECT_EQ(terminal.err, "[Vantu]: " + on_pty.output_word() + ".BMP は,\n"
                            "[Vantu]: すでに存在しています.  [ESC]:中止  [Y]:上書き(削除)して続行\n"
                            "[Vantu]: 終わりました\n\x07");
}

TEST(ReadableLog, RawGivesTheConsoleBytes)
{
    ScanRunDir d;
    const ProgramResult r = run_program(first_run(d, "raw"));
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("\x1b*"), std::string::npos);
    EXPECT_NE(r.err.find("(ppi)"), std::string::npos);
    EXPECT_NE(r.err.find("[Vantu]: 終わりました\r\n"), std::string::npos);

    ScanRunDir bad;
    ProgramResult refused = run_program(first_run(bad, "bytes"));
    EXPECT_EQ(refused.status, 255);
    EXPECT_EQ(refused.err, "[Vantu]: 環境変数 VANTU_CONSOLE の値が無効です.\nvantu: VANTU_CONSOLE takes log or raw\n");
}

TEST(ReadableLog, OnATerminalColoursAndProgressInPlace)
{
    ScanRunDir d;
    ProgramRun run = first_run(d, "log");
    run.env["TERM"] = "xterm-256color";
    const ProgramResult r = run_on_pty(run);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("[Vantu]: \x1b[32m緑色\x1b[mを走査します."), std::string::npos) << r.err;
    // The count replaces the one before it in place...
    EXPECT_NE(r.err.find(" 51 %\x1b[m\x1b[K\r[Vantu]: \x1b[32m緑色\x1b[m : 残り 50 %\x1b[m\x1b[K"), std::string::npos)
        << r.err;
    // ...and the message after the last count starts a line of its own.
    EXPECT_NE(r.err.find("\x1b[K\n[Vantu]: 終わりました"), std::string::npos) << r.err;
    for (const char* text : {"試し読み中です.", "読み取り中です.", "青色\x1b[mを走査します.", "終わりました"})
        EXPECT_EQ(count_of(r.err, text), 1u) << text;
    for (const char* sequence : {"\x1b*", "\x1b[>", "\x1b[1;1H", "\x1b[1A", "\x1b[0J"})
        EXPECT_EQ(r.err.find(sequence), std::string::npos) << sequence + 1;
    for (const char* text : screen_texts)
        EXPECT_EQ(r.err.find(text), std::string::npos) << text;
}

// An output name and a command-line word holding escape sequences and BEL:
// the log shows their control bytes written out, to a pipe as to a terminal,
// so that no name colours, retitles or clears the user's terminal; raw keeps
// their bytes.
TEST(ReadableLog, ControlBytesOfNamesAndWordsWrittenOut)
{
    ScanRunDir d;
    const std::string name = "out/red\x1b[41mname\a";
    std::ofstream(d / (name + ".BMP")) << "old";
    struct Case {
        std::vector<std::string> args;
        std::string keys;
        int status;
        std::string raw;   // the word as the console stream holds it
        std::string shown; // as the log shows it
    };
    const Case cases[] = {
        {{"-sb", "-ps-", d / name}, "n", 0, d / (name + ".BMP"), d / "out/red\\e[41mname\\x07.BMP"},
        {{"-q\x1b]0;title\a\x1b[2J"}, "", 255, "-q\x1b]0;title\a\x1b[2J", "-q\\e]0;title\\x07\\e[2J"},
        {{"--q\x1b[2J\x1b[41m"}, "", 255, "--q\x1b[2J\x1b[41m", "--q\\e[2J\\e[41m"},
    };
    for (const Case& c : cases) {
        ProgramRun run = d.run(c.args, c.keys);
        run.env["VANTU_CONSOLE"] = "log";
        for (bool terminal : {false, true}) {
            const ProgramResult r = terminal ? run_on_pty(run) : run_program(run);
            EXPECT_EQ(r.status, c.status) << r.err;
            EXPECT_NE(r.err.find(c.shown + " "), std::string::npos) << terminal << "\n" << r.err;
            EXPECT_EQ(r.err.find(c.raw), std::string::npos) << terminal << "\n" << r.err;
            EXPECT_EQ(r.err.find('\a'), std::string::npos) << terminal << "\n" << r.err;
        }
        run.env["VANTU_CONSOLE"] = "raw";
        const ProgramResult raw = run_program(run);
        EXPECT_NE(raw.err.find(c.raw + " "), std::string::npos) << raw.err;
        EXPECT_EQ(raw.err.find('\0'), std::string::npos);
    }
}

TEST(ReadableLog, OnATerminalWithoutAbilitiesPlainLines)
{
    // A terminal that cannot erase a line or show colours (TERM=dumb, or no
    // TERM at all) gets the log of a pipe; NO_COLOR takes only the colours.
    for (const char* term : {"dumb", ""}) {
        ScanRunDir d;
        ProgramRun run = first_run(d, "log");
        if (*term != '\0')
            run.env["TERM"] = term;
        const ProgramResult r = run_on_pty(run);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << term << r.err;
        EXPECT_EQ(r.err.find('\r'), std::string::npos) << term;
        EXPECT_EQ(count_of(r.err, "\n[Vantu]: 緑色 : 残り 50 %\n"), 2u) << term << r.err;
    }
    ScanRunDir d;
    ProgramRun run = first_run(d, "log");
    run.env["TERM"] = "xterm-256color";
    run.env["NO_COLOR"] = "1";
    const ProgramResult r = run_on_pty(run);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("\x1b[3"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" 51 %\x1b[K\r[Vantu]: 緑色 : 残り 50 %\x1b[K"), std::string::npos) << r.err;
}

TEST(ReadableLog, TheInterruptionStartsALineOfItsOwn)
{
    ScanRunDir d;
    // Held in the writer of a large scan, at its next progress count, on a
    // full standard error.
    d.save_whole_bed_settings();
    ProgramRun run = d.run({"-sb", "-ps-", d.output_word()}, "RET");
    run.env["VANTU_CONSOLE"] = "log";
    run.hold_when = "ＢＭＰファイルを作成中です.";
    run.while_held = [](pid_t pid) { kill(pid, SIGINT); };
    const ProgramResult r = run_program(run);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
    // Whatever line it came after (a progress count or the writer's first line).
    const std::string tail = "\n[Vantu]: 中断しました.\n";
    ASSERT_GE(r.err.size(), tail.size());
    EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail) << r.err;
    EXPECT_EQ(r.err.find("中断しました."), r.err.size() - tail.size() + 10) << r.err;
}

} // namespace
