#include <gtest/gtest.h>

#include "host/charset.h"

using namespace vantu::host;

TEST(Charset, ShiftJisOfProgramTexts)
{
    EXPECT_EQ(utf8_to_sjis("ﾘﾀｰﾝ"), "\xD8\xC0\xB0\xDD");
    EXPECT_EQ(utf8_to_sjis("中止"), "\x92\x86\x8E\x7E");
    EXPECT_EQ(utf8_to_sjis("┌─┃"), "\x86\x4F\x86\x43\x86\x46");
    EXPECT_EQ(utf8_to_sjis("\e[31m."), "\e[31m.");
}
