// The console stream as readable text on standard error.
#include "frontends/readable_text.h"

#include <gtest/gtest.h>

#include <string>

namespace vantu::frontends {
namespace {

std::string filter_whole(std::string_view bytes, host::Charset cs)
{
    ReadableTextFilter f(cs);
    std::string out = f.feed(bytes);
    return out + f.finish();
}

TEST(ReadableText, SequencesKeptAndLeftOut)
{
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"\x1b[>1h\x1b[>5hpanel", "panel"},                 // function-key line, cursor
        {"\x1b*[Vantu]: ok\r\n", "[Vantu]: ok\r\n"},           // clear the text screen
        {"\x1b[31mred\x1b[m\x1b[0m", "\x1b[31mred\x1b[m\x1b[0m"}, // colours stay
        {"\x1b[5;20H\x1b[2K\x1b[0J\x1b[1A\x1bM", "\x1b[5;20H\x1b[2K\x1b[0J\x1b[1A\x1bM"},
        {"\x1b[>1l\x1b[>5l\x1b*", ""},
        {"a\x1b\x01" "b", "a\x01" "b"},                       // a lone ESC is dropped
    };
    for (const Case& c : cases)
        EXPECT_EQ(filter_whole(c.in, host::Charset::Utf8), c.out)
            << testing::PrintToString(std::string(c.in));
}

TEST(ReadableText, ShiftJisBecomesUtf8)
{
    // "中断" in Shift-JIS, a half-width katakana, a PC-98 box character.
    const std::string sjis = "\x92\x86\x92\x66 \xd8 \x86\x43";
    EXPECT_EQ(filter_whole(sjis, host::Charset::Sjis), "中断 ﾘ ─");
    // UTF-8 text passes as it is.
    EXPECT_EQ(filter_whole("中断しました.", host::Charset::Utf8), "中断しました.");
}

TEST(ReadableText, SplitsAtEveryByte)
{
    // The same stream fed one byte at a time gives the same text.
    const std::string sjis = "\x1b[>1h\x1b[33m\x92\x86\x92\x66\x1b[m\x1b*\x1b[12;3H\x86\x43\r\n";
    ReadableTextFilter f(host::Charset::Sjis);
    std::string out;
    for (char c : sjis)
        out += f.feed(std::string_view(&c, 1));
    out += f.finish();
    EXPECT_EQ(out, "\x1b[33m中断\x1b[m\x1b[12;3H─\r\n");
    EXPECT_EQ(out, filter_whole(sjis, host::Charset::Sjis));
}

TEST(ReadableText, UnfinishedEndings)
{
    ReadableTextFilter f(host::Charset::Sjis);
    EXPECT_EQ(f.feed("ab\x92"), "ab");
    EXPECT_EQ(f.finish(), "\xEF\xBF\xBD"); // a lone lead byte: U+FFFD
    EXPECT_EQ(f.feed("\x1b[3"), "");
    EXPECT_EQ(f.finish(), "");             // an unfinished sequence is dropped
    EXPECT_EQ(f.feed("x"), "x");           // and the filter starts afresh
}

TEST(ReadableText, ProcessWideFilterKeepsSplits)
{
    EXPECT_EQ(readable_console_text("\x1b[>", host::Charset::Utf8), "");
    EXPECT_EQ(readable_console_text("5hok\x1b[3", host::Charset::Utf8), "ok");
    EXPECT_EQ(readable_console_text("2m!", host::Charset::Utf8), "\x1b[32m!");
}

} // namespace
} // namespace vantu::frontends
