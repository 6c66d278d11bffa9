// The pass announcement and the progress lines of the scan passes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/charset.h"
#include "host/console.h"
#include "src/scan/pass_messages.h"

namespace vantu {
namespace {

// Collects the console stream while it lives.
class Console {
public:
    // The sink keeps a pointer to this object, so a Console must stay where it was built. text is
    // declared before m_sink and is therefore ready when the sink is added.
    Console() : m_sink(host::add_console_sink([this](std::string_view b) { text.append(b); })) {}
    ~Console() { host::remove_console_sink(m_sink); }
    std::string text; // everything written

private:
    int m_sink; // sink handle
};

// The remaining percentages shown by the progress lines of rows 1 .. H + 1,
// with the row each was printed at.
std::vector<std::pair<unsigned, unsigned>> progress_of(uint16_t height)
{
    std::vector<std::pair<unsigned, unsigned>> shown;
    // Row H + 1 is included because a row number n stands for n - 1 finished rows, so 0 % comes
    // one past the last row.
    for (uint32_t n = 1; n <= height + 1u; ++n) {
        Console console;
        pass_progress(1, height, static_cast<uint16_t>(n));
        if (console.text.empty())
            continue;
        const std::string head = "[Vantu]: \e[31m赤色\e[m : 残り";
        EXPECT_EQ(console.text.substr(0, head.size()), head);
        // The number always takes three characters. Going up one line and then sending a newline
        // leaves the cursor at the start of the same line, so the next message overwrites this
        // one.
        EXPECT_EQ(console.text.substr(head.size() + 3), " %\e[0J\e[1A\r\n");
        shown.emplace_back(n, std::stoul(console.text.substr(head.size(), 3)));
    }
    return shown;
}

TEST(PassMessages, AnnouncementNamesThePassColour)
{
    host::set_console_charset(host::Charset::Utf8);
    const char* expected[] = {"[Vantu]: \e[32m緑色\e[mを走査します.\e[1A\r\n",
                              "[Vantu]: \e[31m赤色\e[mを走査します.\e[1A\r\n",
                              "[Vantu]: \e[36m青色\e[mを走査します.\e[1A\r\n"};
    for (uint16_t pass = 0; pass < 3; ++pass) {
        Console console;
        pass_announce(pass);
        EXPECT_EQ(console.text, expected[pass]);
    }
}

TEST(PassMessages, ProgressForHeight400EveryFourRows)
{
    auto shown = progress_of(400);
    ASSERT_EQ(shown.size(), 100u);
    for (unsigned i = 0; i < 100; ++i) {
        // Row 5 means 4 of 400 rows done, thus 99 % left. Rows in between would repeat a
        // percentage and print nothing, and so does row 1.
        EXPECT_EQ(shown[i].first, 5 + 4 * i);
        EXPECT_EQ(shown[i].second, 99 - i);
    }
    EXPECT_EQ(shown.back().first, 401u);
    EXPECT_EQ(shown.back().second, 0u);
}

TEST(PassMessages, ProgressForHeight50EveryRowInStepsOfTwo)
{
    auto shown = progress_of(50);
    ASSERT_EQ(shown.size(), 50u);
    for (unsigned i = 0; i < 50; ++i) {
        // Each finished row is worth 2 %, so row 2 shows 98 and row 51 shows 0.
        EXPECT_EQ(shown[i].first, 2 + i);
        EXPECT_EQ(shown[i].second, 98 - 2 * i);
    }
}

TEST(PassMessages, ProgressInShiftJis)
{
    host::set_console_charset(host::Charset::Sjis);
    Console console;
    pass_progress(0, 1, 2);
    // UTF-8 has to be back before the test ends, because the other tests compare UTF-8 bytes.
    host::set_console_charset(host::Charset::Utf8);
    EXPECT_EQ(console.text, "[Vantu]: \e[32m\x97\xCE\x90\x46\e[m : \x8E\x63\x82\xE8  0 %\e[0J\e[1A\r\n");
}

TEST(PassMessages, HeightZeroPrintsNothing)
{
    Console console;
    // No share of zero rows can be worked out, so neither the first row nor the one after it gives
    // a line.
    pass_progress(0, 0, 1);
    pass_progress(0, 0, 2);
    EXPECT_EQ(console.text, "");
}

} // namespace
} // namespace vantu
