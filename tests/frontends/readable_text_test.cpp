// The console stream as a readable log on standard error.
#include "frontends/readable_text.h"

#include "host/console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace vantu::frontends {
namespace {

std::string log_whole(std::string_view bytes, bool on_terminal)
{
    ReadableLog log(on_terminal);
    std::string out = log.feed(bytes);
    return out + log.end_line();
}

// The stream of a trial read's start, a progress count, the framing panel and
// a message while the panel is up, as the program writes them.
const std::string framing_stream =
    "\x1b*[Vantu]: \x1b[36m[ESC] \xe3\x81\xa7\xe4\xb8\xad\xe6\xad\xa2.\x1b[m\r\n"      // [ESC] で中止.
    "\x1b*\x1b[>1h[Vantu]: \x1b[32mG\x1b[m scan.\x1b[1A\r\n"                             // a pass begins
    "[Vantu]: \x1b[32mG\x1b[m : left 99 %\x1b[0J\x1b[1A\r\n"                              // progress...
    "[Vantu]: \x1b[32mG\x1b[m : left  9 %\x1b[0J\x1b[1A\r\n"                              // ...in place
    "\x1b*\x1b[>1l\x1b[>5h\x1b[1;1H\x1b[m\xe2\x94\x8c\xe2\x94\x80\x1b[2;1H(ppi)  x:"   // the panel
    "\x1b[2;12H\x1b[33m 101.6\x1b[m"
    "[Vantu]: stop.\r\n"                                                                  // a message over it
    "\x1b[3;12H\x1b[33m 101.6\x1b[m\x1b[>1l\x1b[>5l\x1b*"                                // panel gone
    "[Vantu]: done\r\n\x07";

TEST(ReadableLog, PlainWholeLinesWhenNotATerminal)
{
    EXPECT_EQ(log_whole(framing_stream, false), "[Vantu]: [ESC] \xe3\x81\xa7\xe4\xb8\xad\xe6\xad\xa2.\n"
                                                "[Vantu]: G scan.\n"
                                                "[Vantu]: G : left 99 %\n"
                                                "[Vantu]: G : left  9 %\n"
                                                "[Vantu]: stop.\n"
                                                "[Vantu]: done\n");
}

TEST(ReadableLog, ColoursAndProgressInPlaceOnATerminal)
{
    EXPECT_EQ(log_whole(framing_stream, true),
              "[Vantu]: \x1b[36m[ESC] \xe3\x81\xa7\xe4\xb8\xad\xe6\xad\xa2.\x1b[m\x1b[m\n"
              "[Vantu]: \x1b[32mG\x1b[m scan.\x1b[m\n"
              "[Vantu]: \x1b[32mG\x1b[m : left 99 %\x1b[m"
              "\r[Vantu]: \x1b[32mG\x1b[m : left  9 %\x1b[m\x1b[K\n"
              "[Vantu]: stop.\n"
              "[Vantu]: done\x07\n");
}

TEST(ReadableLog, SplitAtEveryByteGivesTheSameLog)
{
    for (bool terminal : {false, true}) {
        ReadableLog log(terminal);
        std::string out;
        for (char c : framing_stream)
            out += log.feed(std::string_view(&c, 1));
        out += log.end_line();
        EXPECT_EQ(out, log_whole(framing_stream, terminal)) << terminal;
    }
}

TEST(ReadableLog, OnlyAProgressCountReplacesTheLineBefore)
{
    struct Case {
        const char* stream;
        const char* log; // on a terminal
    };
    const Case cases[] = {
        // The interruption lands on a progress line: a line of its own.
        {"[Vantu]: left 45 %\x1b[1A\r\n[Vantu]: stopped.\r\n", "[Vantu]: left 45 %\n[Vantu]: stopped.\n"},
        // A count on the next line (not written over the last) is a new line.
        {"[Vantu]: left 45 %\r\n[Vantu]: left 44 %\r\n", "[Vantu]: left 45 %\n[Vantu]: left 44 %\n"},
        // Progress ended by CR LF and then the cursor going up (the writers).
        {"  50 %\x1b[0J\r\n\x1b[1A   0 %\x1b[0J\r\n\x1b[1A[Vantu]: end\r\n", "  50 %\r   0 %\x1b[K\n[Vantu]: end\n"},
        // After a clear, the same row is a new screen.
        {"[Vantu]: 1 %\x1b[1A\r\n\x1b*[Vantu]: 2 %\r\n", "[Vantu]: 1 %\n[Vantu]: 2 %\n"},
        // Reverse line feed goes up as well.
        {"a 1\r\n\x1bM" "a 2\r\n", "a 1\ra 2\x1b[K\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(log_whole(c.stream, true), c.log) << ::testing::PrintToString(std::string(c.stream));
}

// One pass as the program writes it: its announcement, which the first count
// writes over, then a count a percent from `first` down to `last`.
std::string pass_stream(int first, int last = 0)
{
    std::string s = "[Vantu]: \x1b[32mG\x1b[m scan.\x1b[1A\r\n";
    for (int left = first; left >= last; --left) {
        char count[8];
        std::snprintf(count, sizeof count, "%3d", left);
        s += std::string("[Vantu]: \x1b[32mG\x1b[m : left") + count + " %\x1b[0J\x1b[1A\r\n";
    }
    return s;
}

TEST(ReadableLog, OffATerminalTheLastCountOfEachTenthAndOfTheRun)
{
    // The last count of every tenth, and the last of the run (also when it is
    // none of those), each one line.
    EXPECT_EQ(log_whole(pass_stream(99) + "[Vantu]: done\r\n", false),
              "[Vantu]: G scan.\n"
              "[Vantu]: G : left 90 %\n[Vantu]: G : left 80 %\n[Vantu]: G : left 70 %\n"
              "[Vantu]: G : left 60 %\n[Vantu]: G : left 50 %\n[Vantu]: G : left 40 %\n"
              "[Vantu]: G : left 30 %\n[Vantu]: G : left 20 %\n[Vantu]: G : left 10 %\n"
              "[Vantu]: G : left  0 %\n[Vantu]: done\n");
    EXPECT_EQ(log_whole(pass_stream(14, 1), false), "[Vantu]: G scan.\n[Vantu]: G : left 10 %\n[Vantu]: G : left  1 %\n");
    // The writers' counts: CR LF, then the cursor back up.
    EXPECT_EQ(log_whole("  57 %\x1b[0J\r\n\x1b[1A  51 %\x1b[0J\r\n\x1b[1A   8 %\x1b[0J\r\n\x1b[1A[Vantu]: end\r\n", false),
              "  51 %\n   8 %\n[Vantu]: end\n");
    // A line the cursor leaves is given out at once, not when the next comes.
    ReadableLog log(false);
    EXPECT_EQ(log.feed("[Vantu]: 12 files\r\n"), "[Vantu]: 12 files\n");
    EXPECT_EQ(log.feed("[Vantu]: 9 %\x1b[1A\r\n"), "");
    EXPECT_EQ(log.end_line(), "[Vantu]: 9 %\n");
}

TEST(ReadableLog, QuietLeavesOutProgressAndStartUpLines)
{
    // In UTF-8, the console charset of the tests.
    const std::string start_up = "\x1b*[Vantu]: /tmp/~VNTIMAG.frm \xe3\x81\x8c\xe8\xa6\x8b\xe3\x81\xa4\xe3\x81\x8b"
                                 "\xe3\x82\x8a\xe3\x81\xbe\xe3\x81\x9b\xe3\x82\x93.\r\n" // が見つかりません.
                                 "[Vantu]: \x1b[36m[ESC] \xe3\x81\xa7\xe4\xb8\xad\xe6\xad\xa2\xe3\x81\xa7\xe3\x81"
                                 "\x8d\xe3\x81\xbe\xe3\x81\x99.\x1b[m\r\n"; // [ESC] で中止できます.
    const std::string stream = start_up + pass_stream(99) + "[Vantu]: question? [Y]\r\n" + pass_stream(3) +
                               "[Vantu]: done\r\n";
    for (bool terminal : {false, true}) {
        ReadableLog log(LogForm{terminal, terminal, true});
        std::string out;
        for (char c : stream)
            out += log.feed(std::string_view(&c, 1));
        out += log.end_line();
        EXPECT_EQ(out, "[Vantu]: question? [Y]\n[Vantu]: done\n") << terminal;
    }
}

TEST(ReadableLog, TwoMessagesOnOneConsoleLineAreTwoLines)
{
    const std::string stream = "[Vantu]: -zz is no option.[Vantu]: check VNT.\r\n[Vantu]: x [Vantu]: y\r\n";
    EXPECT_EQ(log_whole(stream, false), "[Vantu]: -zz is no option.\n[Vantu]: check VNT.\n[Vantu]: x \n[Vantu]: y\n");
    EXPECT_EQ(log_whole(stream, true), "[Vantu]: -zz is no option.\n[Vantu]: check VNT.\n[Vantu]: x \n[Vantu]: y\n");
    // A prefix alone on its line, or after blanks, stays one line.
    EXPECT_EQ(log_whole("  [Vantu]: a\r\n", false), "  [Vantu]: a\n");
}

TEST(ReadableLog, NoEscapeByteOffATerminal)
{
    const std::string stream = "\x1b[>1h\x1b[5mblink\x1b[0m\x1b[2K\r\n\x1b[31m\x1b\x01x\x1b[12;3H\x1b[99";
    const std::string out = log_whole(stream, false);
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
    EXPECT_EQ(out, "blink\nx\n");
}

// A user's text between its marks: its control bytes written out, on a
// terminal as elsewhere; the program's own sequences around it kept.
TEST(ReadableLog, ControlBytesOfAUsersTextWrittenOut)
{
    const std::string stream = "[Vantu]: \x1b[31m" + host::user_text("a\x1b[41mb\x07\x1b]0;t\x07\r\n\x7f") +
                               " is,\x1b[m\r\n";
    const std::string shown = "a\\e[41mb\\x07\\e]0;t\\x07\\x0d\\x0a\\x7f is,";
    EXPECT_EQ(log_whole(stream, false), "[Vantu]: " + shown + "\n");
    EXPECT_EQ(log_whole(stream, true), "[Vantu]: \x1b[31m" + shown + "\x1b[m\x1b[m\n");
}

TEST(ReadableLog, ShiftJisPassesAsItComes)
{
    // "中断" in Shift-JIS and a PC-98 box character: the console charset stays.
    const std::string sjis = "[Vantu]: \x92\x86\x92\x66 \x86\x43\r\n";
    EXPECT_EQ(log_whole(sjis, false), "[Vantu]: \x92\x86\x92\x66 \x86\x43\n");
}

TEST(ReadableLog, LastLinesCountEachLineOnce)
{
    ReadableLog log(true);
    log.feed("[Vantu]: a\r\n[Vantu]: 9 %\x1b[1A\r\n[Vantu]: 8 %\x1b[1A\r\n[Vantu]: b\r\n");
    log.end_line();
    EXPECT_EQ(log.lines_logged(), 3u);
    const auto last = log.last_lines(2);
    ASSERT_EQ(last.size(), 2u);
    EXPECT_EQ(last[0], "[Vantu]: 8 %");
    EXPECT_EQ(last[1], "[Vantu]: b");
}

} // namespace
} // namespace vantu::frontends
