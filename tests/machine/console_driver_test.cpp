// The console driver: every sequence the program uses, scrolling, the
// function-key line, full-width text, in both console charsets.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "host/charset.h"
#include "machine/console_driver.h"

namespace vantu::machine {
namespace {

using host::Charset;

// A text screen with its console, fed text written in UTF-8 and encoded in
// the charset under test.
class Console : public ::testing::TestWithParam<Charset> {
protected:
    // The console is built on a reference to the screen, and members are made in the order they
    // are declared, so the screen must stay above it.
    TextScreen screen;
    ConsoleDriver console{screen};

    // The driver is told the charset with the bytes on each call, so what is converted here and
    // what is passed on must agree.
    void feed(std::string_view utf8)
    {
        console.input(GetParam() == Charset::Sjis ? host::utf8_to_sjis(utf8) : std::string(utf8), GetParam());
    }
    // Rows here count from 0 while the sequences count from 1: what "\e[3;5H" places is found in
    // row(2).
    std::string row(int r) const { return screen.row_text(r); }
    void expect_cursor(int r, int c) const
    {
        EXPECT_EQ(screen.cursor_row(), r);
        EXPECT_EQ(screen.cursor_col(), c);
    }
    // The rows written since the last clear, as UTF-8 text (without the
    // function-key line).
    std::vector<std::string> lines_since_clear() const
    {
        // With the function-key line shown, row 24 is left out even if used_rows() reaches it.
        const int last = screen.function_keys_shown() ? text_rows - 1 : text_rows;
        std::vector<std::string> lines;
        for (int r = 0; r < std::min(screen.used_rows(), last); ++r)
            lines.push_back(screen.row_text(r));
        return lines;
    }
};

TEST_P(Console, CursorPlacementAndMoves)
{
    feed("\e[3;5HX");
    EXPECT_EQ(row(2), "    X");
    expect_cursor(2, 5);
    // The X left the cursor at column 5, so the Y lands there one row up, after five blanks.
    feed("\e[1AY");
    EXPECT_EQ(row(1), "     Y") << "up one line, same column";
    feed("\e[HZ\e[;3HW");
    EXPECT_EQ(row(0), "Z W") << "missing numbers are 1";
    feed("\e[99;99H");
    expect_cursor(23, 79); // inside lines 1-24 while the function-key line is shown
    feed("\e[1;1H\e[1A");
    expect_cursor(0, 0); // up at the top does not scroll
    // The backspace only moves, so c replaces b in column 1. The tab goes on to column 8 without
    // erasing the W it passes, and R replaces a after the carriage return.
    feed("ab\bc\tT\rR"); // over "Z W"
    EXPECT_EQ(row(0), "RcW     T");
}

TEST_P(Console, EraseToEndOfScreenAndLine)
{
    for (int r = 1; r <= 24; ++r)
        feed("\e[" + std::to_string(r) + ";1H0123456789");
    // The cursor's own cell is erased too: from column 4 on, only the three digits before it are
    // left.
    feed("\e[3;4H\e[0J");
    EXPECT_EQ(row(1), "0123456789");
    EXPECT_EQ(row(2), "012");
    EXPECT_EQ(row(3), "");
    EXPECT_EQ(row(23), "");
    feed("\e[2;5H\e[2K");
    EXPECT_EQ(row(1), "") << "the whole line";
    expect_cursor(1, 4);
    feed("\e[1;1H0123456789\e[1;4H\e[K");
    EXPECT_EQ(row(0), "012");
    EXPECT_EQ(screen.attribute(24, 6), attr_default | attr_reverse) << "the function-key line stays";
}

TEST_P(Console, ReverseLineFeedScrollsDownAtTheTop)
{
    // The first "\eM" just moves up, and "up" overwrites "fi", leaving the cursor at column 2. The
    // second one is given on the top row, so the rows move down and "new" starts at column 2 of an
    // empty row.
    feed("\e[1;1Hfirst\e[2;1Hsecond\e[2;1H\eMup\eMnew");
    EXPECT_EQ(row(0), "  new") << "scrolled down, the cursor column kept";
    EXPECT_EQ(row(1), "uprst");
    EXPECT_EQ(row(2), "second");
}

TEST_P(Console, AttributesStartFromTheDefaultInEachSequence)
{
    struct Case {
        const char* sequence; // the SGR sequence
        uint8_t attribute;    // the attribute of the next character
    };
    // The colour sits in the top three bits; 5 adds 0x02, 7 adds 0x04, 4 adds 0x08, and 8 clears
    // bit 0. So "5;31" is 0x41 with 0x02, which is 0x43. An unknown number such as 99 leaves the
    // default.
    const Case cases[] = {
        {"\e[m", 0xE1},  {"\e[0m", 0xE1}, {"\e[5m", 0xE3},  {"\e[30m", 0x01}, {"\e[31m", 0x41},
        {"\e[32m", 0x81}, {"\e[33m", 0xC1}, {"\e[36m", 0xA1}, {"\e[37m", 0xE1}, {"\e[34m", 0x21},
        {"\e[7m", 0xE5}, {"\e[4m", 0xE9}, {"\e[5;31m", 0x43}, {"\e[8m", 0xE0}, {"\e[99m", 0xE1},
    };
    int col = 1;
    for (const Case& c : cases) {
        feed("\e[5m"); // blink first: the next sequence must not keep it
        feed(std::string("\e[1;") + std::to_string(col) + "H" + c.sequence + "A");
        // Adding 1 skips the escape character itself, so that a failure message stays readable.
        EXPECT_EQ(screen.attribute(0, col - 1), c.attribute) << "after \\e" << (c.sequence + 1);
        ++col;
    }
}

TEST_P(Console, ClearKeepsTheFunctionKeyLineAndHomesTheCursor)
{
    feed("\e[5;7Htext\e*");
    EXPECT_EQ(row(4), "");
    expect_cursor(0, 0);
    EXPECT_EQ(screen.attribute(24, 6), attr_default | attr_reverse);
    EXPECT_TRUE(lines_since_clear().empty());
    feed("one\r\ntwo");
    EXPECT_EQ(lines_since_clear(), (std::vector<std::string>{"one", "two"}));
}

TEST_P(Console, FunctionKeyLineAndCursorSwitches)
{
    // Shown at start: line 25 in reverse video with blank labels.
    EXPECT_TRUE(screen.function_keys_shown());
    EXPECT_EQ(screen.attribute(24, 0), attr_default);
    for (int c : {6, 11, 13, 42, 75})
        EXPECT_EQ(screen.attribute(24, c), attr_default | attr_reverse) << "column " << c;
    EXPECT_EQ(row(24), "");

    feed("\e[>1h");
    EXPECT_FALSE(screen.function_keys_shown());
    EXPECT_EQ(screen.attribute(24, 6), attr_default) << "line 25 is plain text now";
    feed("\e[25;1Hbottom");
    EXPECT_EQ(row(24), "bottom");
    feed("\e[>1l");
    EXPECT_TRUE(screen.function_keys_shown());
    EXPECT_EQ(row(23), "bottom") << "text on line 25 moved up for the function-key line";
    EXPECT_EQ(screen.attribute(24, 6), attr_default | attr_reverse);
    // "bottom" left the cursor at column 6 of row 24; it moves up together with its text.
    expect_cursor(23, 6);

    feed("\e[>5h");
    EXPECT_FALSE(screen.cursor_shown());
    feed("\e[>5l");
    EXPECT_TRUE(screen.cursor_shown());
}

TEST_P(Console, ScrollsWithinTheLinesAboveTheFunctionKeyLine)
{
    // Each line ends in a line feed, so the cursor rests on an empty row 23 and rows 0 to 22 hold
    // the last 23 of the 30 lines: 7 to 29.
    for (int i = 0; i < 30; ++i)
        feed("[Vantu]: line " + std::to_string(i) + "\r\n");
    EXPECT_EQ(row(0), "[Vantu]: line 7");
    EXPECT_EQ(row(22), "[Vantu]: line 29");
    EXPECT_EQ(row(23), "");
    EXPECT_EQ(screen.attribute(24, 6), attr_default | attr_reverse);

    // A progress line ending in "\e[1A" is overwritten in place.
    feed("[Vantu]:  10%\r\n\e[1A[Vantu]:   9%\r\n\e[1A");
    EXPECT_EQ(row(21), "[Vantu]: line 29");
    EXPECT_EQ(row(22), "[Vantu]:   9%");
    expect_cursor(22, 0);

    feed("\e[>1h\e[25;1H\r\n");
    EXPECT_EQ(row(23), "") << "without the function-key line all 25 lines scroll";
}

TEST_P(Console, FullWidthTextCoversTwoCells)
{
    feed("\e[1;1Hあ─ﾘ\e[2;80H漢");
    EXPECT_EQ(screen.code(0, 0), 0x2204) << "JIS 0x2422: row byte - 0x20 low, cell byte high";
    EXPECT_EQ(screen.code(0, 1), 0xA204) << "the right half has bit 7 of its high byte";
    // Shift-JIS 0x8643 is JIS 0x2B24, so 0x0B goes in the low byte and 0x24 in the high one.
    EXPECT_EQ(screen.code(0, 2), 0x240B) << "line drawing 0x8643 is one cell";
    EXPECT_EQ(screen.code(0, 3), 0x00D8) << "half-width katakana is a one-byte code";
    EXPECT_EQ(row(0), "あ─ﾘ");
    EXPECT_EQ(screen.code(1, 79), blank_cell) << "no room in column 80: to the next line";
    EXPECT_EQ(row(2), "漢");
    // The right half gives no text of its own, or row_text would show the character twice.
    EXPECT_EQ(screen.cell_text(2, 1), "");

    feed("\e[1;2Hx");
    EXPECT_EQ(screen.code(0, 0), blank_cell) << "writing over a right half blanks its left half";
    EXPECT_EQ(row(0), " x─ﾘ");
}

TEST_P(Console, PanelLineEndingInColumn80DoesNotScroll)
{
    // The corner at column index 61 and 17 dashes put the last corner exactly in index 79. The
    // cursor is placed anew before another character comes, so no wrap may happen.
    std::string line = "\e[1;62H\e[m┌";
    for (int i = 0; i < 17; ++i)
        line += "─";
    line += "┒\e[2;62H│\e[m解像度  x:       ┃";
    feed(line);
    EXPECT_EQ(screen.cell_text(0, 79), "┒");
    EXPECT_EQ(screen.cell_text(1, 79), "┃");
    EXPECT_EQ(screen.cell_text(1, 62), "解");
    EXPECT_EQ(row(2), "") << "nothing wrapped";
    feed("\e[3;1H");
    expect_cursor(2, 0);
}

TEST_P(Console, TextWrapsAfterColumn80)
{
    feed("\e[1;75H0123456789");
    // The 74 blanks before the digits are one byte each, so the byte offset equals the column.
    EXPECT_EQ(row(0).substr(74), "012345");
    EXPECT_EQ(row(1), "6789");
}

TEST_P(Console, SplitInputIsJoinedAndBellsAreCounted)
{
    // Encoded once as a whole and then passed on byte by byte, past feed(), which would convert
    // each byte alone. The driver has to keep an unfinished sequence or character between calls.
    const std::string bytes = GetParam() == Charset::Sjis ? host::utf8_to_sjis("\e[2;3Hあ\a") : "\e[2;3Hあ\a";
    for (char b : bytes)
        console.input(std::string_view(&b, 1), GetParam());
    EXPECT_EQ(row(1), "  あ");
    EXPECT_EQ(console.bells(), 1u);
}

TEST_P(Console, UnknownSequencesAreIgnored)
{
    // The last "\e[" is left open and continued by the next feed with a hundred digits. That
    // sequence is dropped, not clamped like "\e[99;99H", so F follows E directly.
    feed("\e[?25hA\e[99XB\eZC\e[>3hD\e[=1mE\e[");
    feed(std::string(100, '1') + "HF");
    EXPECT_EQ(row(0), "ABCDEF");
}

TEST_P(Console, NoInputWritesOutsideTheScreen)
{
    // The fixed seed makes a failing run repeatable with the same library.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(0, 255);
    const std::string pieces[] = {"\e[", "\e[99;99H", "\eM", "\e[1A", "\e[2K", "\e[0J", "\e*", "\e[>1h", "\e[>1l",
                                  ";", "m", "\r\n", "\x82", "\xE3\x81"};
    // Nothing is reset between rounds, so an opened sequence or a lone lead byte meets whatever
    // comes next. The bytes go in raw, since many are not valid text in either charset.
    for (int round = 0; round < 20000; ++round) {
        std::string s;
        if (round % 3 == 0)
            s = pieces[static_cast<std::size_t>(byte(random)) % std::size(pieces)];
        else
            s = std::string(1, static_cast<char>(byte(random)));
        console.input(s, GetParam());
        ASSERT_GE(screen.cursor_row(), 0);
        ASSERT_LT(screen.cursor_row(), text_rows);
        ASSERT_GE(screen.cursor_col(), 0);
        ASSERT_LT(screen.cursor_col(), text_columns);
    }
}

// Each test runs once per charset with the same expected cells, so both encodings must lead to the
// same screen codes.
INSTANTIATE_TEST_SUITE_P(Charsets, Console, ::testing::Values(Charset::Utf8, Charset::Sjis),
                         [](const ::testing::TestParamInfo<Charset>& c) {
                             return c.param == Charset::Utf8 ? "utf8" : "sjis";
                         });

} // namespace
} // namespace vantu::machine
