/*
 * Converts fixed strings between UTF-8 and Shift_JIS in both directions, checks that tx follows
 * the console charset last set, and feeds each converter one malformed string.
 */
#include <gtest/gtest.h>

#include "host/charset.h"

using namespace vantu::host;

TEST(Charset, ShiftJisForms)
{
    struct Case {
        const char* utf8;
        const char* sjis;
    } cases[] = {
        {"ﾘﾀｰﾝ", "\xD8\xC0\xB0\xDD"},           // half-width katakana: one byte each
        {"中止", "\x92\x86\x8E\x7E"},
        {"┌─┃┒┈┕━┛│┘", "\x86\x4F\x86\x43\x86\x46\x86\x55\x86\x4B\x86\x58\x86\x44\x86\x5E\x86\x45\x86\x5B"},
        {"\e[31m.", "\e[31m."},
        {"　★", "\x81\x40\x81\x9A"},           // full-width space U+3000, star
        {"ＪＸ－１００", "\x82\x69\x82\x77\x81\x7C\x82\x50\x82\x4F\x82\x4F"},
        {"ﾛ", "\xDB"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(utf8_to_sjis(c.utf8), c.sjis) << c.utf8;
        EXPECT_EQ(sjis_to_utf8(c.sjis), c.utf8) << c.utf8;
    }
}

TEST(Charset, TextsFollowTheConsoleCharset)
{
    set_console_charset(Charset::Sjis);
    EXPECT_EQ(tx("中止"), "\x92\x86\x8E\x7E");
    set_console_charset(Charset::Utf8);
    EXPECT_EQ(tx("中止"), "中止");
}

TEST(Charset, BadInputNeverBreaksTheConversion)
{
    // No UTF-8 character contains 0xFF, so it turns into one question mark and reading goes on at
    // b. The literal is split because b is a hex digit and would otherwise join the escape.
    EXPECT_EQ(utf8_to_sjis("a\xFF" "b"), "a?b");
    EXPECT_EQ(sjis_to_utf8("a\x81"), "a\xEF\xBF\xBD");
}
