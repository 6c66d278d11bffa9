// The log in the user's language, inside one process: the English catalog
// built beside the test program (build/locale), the message locale
// en_US.UTF-8. Lines are matched against the message ids with their values
// kept as they stand; a line the catalog does not hold stays as it is; on a
// terminal the English lines carry the catalog's colours and progress still
// replaces itself in place.
#include "frontends/readable_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "host/charset.h"
#include "host/log_language.h"

namespace vantu::frontends {
namespace {

class LogTranslation : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("LC_ALL", "en_US.UTF-8", 1);
        host::set_up_log_language();
        if (!host::translation("[Vantu]: 中断しました."))
            GTEST_FAIL() << "no English catalog under en_US.UTF-8 (tools/install-deps.sh makes the locale)";
    }
    void TearDown() override
    {
        // Back to the program's own texts for the tests after this one.
        setenv("LC_ALL", "C", 1);
        host::set_up_log_language();
        host::set_console_charset(host::Charset::Utf8);
    }
};

TEST_F(LogTranslation, LinesWithTheirValuesInOrder)
{
    struct Case {
        const char* line;
        std::optional<std::string> english;
    } cases[] = {
        // A padded hexadecimal number keeps its padding.
        {"MMハンドル No.   3f が確保できません.", "Cannot allocate memory handle No.   3f."},
        // A path that holds the message's own end: the value runs to the end that closes the line.
        {"[Vantu]: 画像ファイル /t/a が書き込めません./b.BMP が書き込めません.",
         "[Vantu]: Cannot write the image file /t/a が書き込めません./b.BMP."},
        {"[Vantu]: テンポラリディレクトリ /t/ に残っていたバンクファイル 12 個を削除しました.",
         "[Vantu]: In the temporary directory /t/, 12 bank files left behind were deleted."},
        {" 残り 42 %", "  42 % to go"},
        {"[Vantu]: 緑色 : 残り  5 %", "[Vantu]: \x1b[32mgreen\x1b[m :   5 % to go"},
        // Not a number where the message has one, a message nobody wrote, an empty line.
        {"バンクファイル No. zz の読み書きに失敗しました.", std::nullopt},
        {"[Vantu]: 見知らぬ言葉です.", std::nullopt},
        {"[Vantu]: ", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.line);
        EXPECT_EQ(host::translation(k.line), k.english);
    }
    // Detail lines are English already: the same line.
    EXPECT_EQ(host::in_log_language("vantu: SANE: Invalid argument"), "vantu: SANE: Invalid argument");
    host::set_log_translated(false);
    EXPECT_EQ(host::in_log_language("[Vantu]: 中断しました."), "[Vantu]: 中断しました.");
    host::set_log_translated(true);
    EXPECT_EQ(host::in_log_language("[Vantu]: 中断しました."), "[Vantu]: Interrupted.");
}

TEST_F(LogTranslation, ShiftJisLinesAreMatchedInTheirCharset)
{
    host::set_console_charset(host::Charset::Sjis);
    EXPECT_EQ(host::translation(host::tx("[Vantu]: スキャナ test:9 を開けません.")),
              "[Vantu]: Cannot open the scanner test:9.");
    // A path's bytes are the path's own, in either charset.
    EXPECT_EQ(host::translation(host::tx("[Vantu]: ") + "\x82\xa0" + host::tx(" が見つかりません.")),
              "[Vantu]: \x82\xa0 cannot be found.");
}

TEST_F(LogTranslation, OnATerminalTheCatalogsColoursAndProgressInPlace)
{
    ReadableLog log(LogForm{true, true, false});
    std::string out = log.feed("[Vantu]: \x1b[32m緑色\x1b[mを走査します.\x1b[1A\r\n"
                               "[Vantu]: \x1b[32m緑色\x1b[m : 残り 99 %\x1b[0J\x1b[1A\r\n"
                               "[Vantu]: \x1b[32m緑色\x1b[m : 残り 98 %\x1b[0J\x1b[1A\r\n"
                               "[Vantu]: 見知らぬ言葉です.\r\n");
    out += log.end_line();
    EXPECT_EQ(out, "[Vantu]: Scanning \x1b[32mgreen\x1b[m.\x1b[m"
                   "\n[Vantu]: \x1b[32mgreen\x1b[m :  99 % to go\x1b[m"
                   "\r[Vantu]: \x1b[32mgreen\x1b[m :  98 % to go\x1b[m\x1b[K"
                   "\n[Vantu]: 見知らぬ言葉です.\n");
}

} // namespace
} // namespace vantu::frontends
