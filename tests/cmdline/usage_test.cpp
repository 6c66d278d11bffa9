// The usage text in both charsets, the pager, the switch diagram and the
// version text, as they reach the standard output.
#include <gtest/gtest.h>

#include <deque>
#include <cctype>
#include <string>
#include <vector>

#include "common/console_capture.h"
#include "common/text_lines.h"
#include "host/charset.h"
#include "host/console.h"
#include "src/cmdline/usage.h"

using namespace vantu;
using vantu::test::split_lines;

namespace {

// Calls cannot be nested, because gtest allows one stdout capture at a time; fn therefore has to
// print without using this helper itself. What fn sends to the console stream is not in the result
// unless it also reaches stdout.
template <typename Fn> std::string stdout_of(Fn fn)
{
    ::testing::internal::CaptureStdout();
    fn();
    return ::testing::internal::GetCapturedStdout();
}

// Key reads come from a list; a read beyond it fails the test.
class ScriptedKeys {
public:
    // The reader is one shared hook that holds this object's address, so the object must stay
    // where it is while installed. Two must not overlap: the first to be destroyed clears the hook
    // for both.
    explicit ScriptedKeys(std::deque<int> keys) : m_keys(std::move(keys))
    {
        host::set_key_reader([this] {
            if (m_keys.empty()) {
                ADD_FAILURE() << "a key was read that the test did not give";
                // ADD_FAILURE does not end the test, so a key must still be returned. Return stops
                // the pager, so a faulty one ends here instead of asking forever.
                return 0x0D;
            }
            int k = m_keys.front();
            m_keys.pop_front();
            return k;
        });
    }
    ~ScriptedKeys() { host::set_key_reader(nullptr); }
    std::size_t left() const { return m_keys.size(); }

private:
    std::deque<int> m_keys; // keys still to give
};

class Usage : public ::testing::Test {
protected:
    // The charset outlives a test, so it is set on both sides: a Shift-JIS test that leaves early
    // through an ASSERT still hands UTF-8 to the next one.
    void SetUp() override { host::set_console_charset(host::Charset::Utf8); }
    void TearDown() override { host::set_console_charset(host::Charset::Utf8); }
};

} // namespace

TEST_F(Usage, TwentyTwoLinesWithAndWithoutPagingAndNoPrompt)
{
    // With no keys scripted, a prompt that waits for a key fails the test even if its text were
    // missed.
    ScriptedKeys none({});
    test::ConsoleCapture cap;
    std::string continuous = stdout_of([] { usage_show(1); });
    std::string paged = stdout_of([] { usage_show(0); });
    EXPECT_EQ(continuous, paged);
    EXPECT_EQ(cap.bytes, "");
    auto lines = split_lines(paged);
    ASSERT_EQ(lines.size(), 22u);
    EXPECT_EQ(lines[0], " Vantu.exe version0.32       ＪＸ－１００ユーザーのためのスキャナ読み取りツール");
    // Half-width katakana stay half-width forms; line 11 holds the full-width space.
    EXPECT_EQ(lines[3], "【使い方】 : Vantu.exe [\uFF75\uFF8C\uFF9F\uFF7C\uFF6E\uFF9D][数値]...[\uFF8C\uFF67\uFF72\uFF99名]");
    EXPECT_EQ(lines[11], "  -oc   : フルカラー\u3000★初期設定");
    EXPECT_EQ(lines[2], std::string(79, '-'));
    EXPECT_EQ(lines[21], "  -d    : 解像度（ＰＰＩ）                   [ x, y] 25.4 ~ 1625.6");
    // Line 1: our credit from column 55, within 79 columns.
    const std::string& credit = lines[1];
    // The left text takes 20 columns and the padding 35, which makes 55. It is all ASCII, so byte
    // offsets equal columns.
    EXPECT_EQ(credit.substr(0, 55), "  for PC-98x1 PC-x86" + std::string(35, ' '));
    EXPECT_NE(credit[55], ' ');
    EXPECT_LE(credit.size(), 79u);
    EXPECT_NE(credit.find("2026"), std::string::npos);
}

TEST_F(Usage, ShiftJisBytes)
{
    host::set_console_charset(host::Charset::Sjis);
    auto lines = split_lines(stdout_of([] { usage_show(1); }));
    ASSERT_EQ(lines.size(), 22u);
    // The literal is split between \x83 and c because a hex escape swallows every hex digit after
    // it; joined, they would read as one escape instead of the two bytes 0x83 0x63.
    EXPECT_EQ(lines[0], " Vantu.exe version0.32       \x82i\x82w\x81|\x82P\x82O\x82O\x83\x86\x81[\x83U\x81[\x82\xCC\x82"
                        "\xBD\x82\xDF\x82\xCC\x83X\x83L\x83\x83\x83i\x93\xC7\x82\xDD\x8E\xE6\x82\xE8\x83"
                        "c\x81[\x83\x8B");
    // Half-width katakana are single bytes here: U+FF75 lies 0x14 past U+FF61, which is 0xA1,
    // giving 0xB5.
    EXPECT_EQ(lines[3], "\x81y\x8Eg\x82\xA2\x95\xFB\x81z : Vantu.exe [\xB5\xCC\xDF\xBC\xAE\xDD][\x90\x94\x92l]...["
                        "\xCC\xA7\xB2\xD9\x96\xBC]");
    EXPECT_EQ(lines[11], "  -oc   : \x83t\x83\x8B\x83J\x83\x89\x81[\x81@\x81\x9A\x8F\x89\x8A\xFA\x90\xDD\x92\xE8");
}

TEST_F(Usage, Pager)
{
    const std::string_view lines[] = {"a", "b", "c", "d", "e"};
    // ESC M moves the cursor up a row and the newline brings it down again, so it rests on the
    // prompt's own row. The ESC [2K expected on the console then erases the prompt.
    const std::string prompt = "\e[33m---  [ﾘﾀｰﾝ]停止   [ｽﾍﾟｰｽ]次頁  ---\eM\e[m\n";
    struct Case {
        const char* name;
        std::size_t count;      // lines given
        std::deque<int> keys;
        std::string out;
        std::string console;
    } cases[] = {
        {"Return stops", 5, {0x0D}, "a\nb\n" + prompt, "\e[2K\eM"},
        {"another key goes on", 5, {' ', 'x'}, "a\nb\n" + prompt + "c\nd\n" + prompt + "e\n", "\e[2K\e[2K"},
        {"a page that ends with the last line still asks", 4, {' ', ' '}, "a\nb\n" + prompt + "c\nd\n" + prompt, "\e[2K\e[2K"},
        {"less than a page never asks", 1, {}, "a\n", ""},
    };
    for (Case& c : cases) {
        ScriptedKeys keys(c.keys);
        test::ConsoleCapture cap;
        // With pages of two, five lines ask after b and after d, while e alone is too short a page
        // to ask.
        std::string out = stdout_of([&] { page_lines(std::span(lines).first(c.count), Paging::Paged, 2); });
        EXPECT_EQ(out, c.out) << c.name;
        EXPECT_EQ(cap.bytes, c.console) << c.name;
        EXPECT_EQ(keys.left(), 0u) << c.name;
    }
    ScriptedKeys none({});
    EXPECT_EQ(stdout_of([&] { page_lines(lines, Paging::Continuous, 2); }), "a\nb\nc\nd\ne\n");
}

TEST_F(Usage, SwitchDiagram)
{
    // Address bits 2 to 7 are switches 1 to 6, and a set bit means OFF. 0x00D0 has bits 4, 6 and 7
    // set, so switches 3, 5 and 6 are OFF and 1, 2 and 4 are ON.
    struct Case {
        uint16_t address;
        const char* on;
        const char* off;
    } cases[] = {
        {0x00D0, "| ON  ﾛ ﾛ   ﾛ     |", "| OFF     ﾛ   ﾛ ﾛ |"},
        {0x0000, "| ON  ﾛ ﾛ ﾛ ﾛ ﾛ ﾛ |", "| OFF             |"},
        {0x00FC, "| ON              |", "| OFF ﾛ ﾛ ﾛ ﾛ ﾛ ﾛ |"},
        {0x0004, "| ON    ﾛ ﾛ ﾛ ﾛ ﾛ |", "| OFF ﾛ           |"},
        {0x0080, "| ON  ﾛ ﾛ ﾛ ﾛ ﾛ   |", "| OFF           ﾛ |"},
    };
    for (const Case& c : cases) {
        // 99 is neither expected result, so a value left unassigned shows up.
        int16_t r = 99;
        std::string out = stdout_of([&] { r = switch_diagram_show(c.address); });
        EXPECT_EQ(r, 0) << c.address;
        EXPECT_EQ(out, std::string("+-----------------+\n|     1 2 3 4 5 6 |\n") + c.on + "\n" + c.off +
                           "\n+-----------------+\n")
            << c.address;
    }
    // Each address has a bit the six switches cannot express: bit 1, bit 0, or one above bit 7.
    // Nothing may be printed for these.
    for (uint16_t address : {0x00D2, 0x00D1, 0x0100, 0xFFFC}) {
        int16_t r = 99;
        EXPECT_EQ(stdout_of([&] { r = switch_diagram_show(address); }), "") << address;
        EXPECT_EQ(r, -1) << address;
    }
}

TEST_F(Usage, SwitchMarkIsOneByteInShiftJis)
{
    host::set_console_charset(host::Charset::Sjis);
    auto lines = split_lines(stdout_of([] { switch_diagram_show(0x00D0); }));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[2], "| ON  \xDB \xDB   \xDB     |");
    EXPECT_EQ(lines[3], "| OFF     \xDB   \xDB \xDB |");
}

TEST_F(Usage, Version)
{
    auto lines = split_lines(stdout_of([] { version_show(); }));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Vantu.exe version0.32");
    EXPECT_NE(lines[1].find("2026"), std::string::npos);
    // "made at hh:mm:ss , Mmm dd yyyy": the shape of the build time and date.
    const std::string shape = "made at 00:00:00 , AAA 00 0000";
    // Equal sizes are required first because the loop indexes both strings with the same i.
    ASSERT_EQ(lines[3].size(), shape.size()) << lines[3];
    for (std::size_t i = 0; i < shape.size(); ++i) {
        char c = lines[3][i];
        // Index 23 is the tens digit of the day, which __DATE__ pads with a space below 10, as in
        // "Jan  5 2026".
        bool fits = shape[i] == '0' ? (std::isdigit(static_cast<unsigned char>(c)) || (i == 23 && c == ' '))
                    : shape[i] == 'A' ? std::isalpha(static_cast<unsigned char>(c)) != 0
                                      : c == shape[i];
        EXPECT_TRUE(fits) << lines[3] << " at " << i;
    }
}
