// The usage text, the address-switch diagram and the version text.
//
// All three go to the standard output, one line output per line, in the
// console charset: the texts are UTF-8 here and pass through tx().
#include "src/cmdline/usage.h"

#include <array>
#include <string>

#include "host/charset.h"
#include "host/console.h"
#include "host/log_language.h"

#ifndef VANTU_BUILD_YEAR
#define VANTU_BUILD_YEAR "2026"
#endif

namespace vantu {

namespace {

// UsageLines: the 22 printed lines and the empty 23rd that is never printed.
// Lines 11 and 16 hold a full-width space (U+3000) before the star.
constexpr std::array<std::string_view, 23> UsageLines = {
    " Vantu.exe version0.32       ＪＸ－１００ユーザーのためのスキャナ読み取りツール",
    // The machines, blanks up to column 55, then our credit: 79 columns.
    "  for PC-98x1 PC-x86                                   (C)" VANTU_BUILD_YEAR " Vantu developers",
    "-------------------------------------------------------------------------------",
    "【使い方】 : Vantu.exe [ｵﾌﾟｼｮﾝ][数値]...[ﾌｧｲﾙ名]",
    "",
    "□画像ファイル形式",
    "  -sb   : ＢＭＰ",
    "  -sr   : ＲＧＢ＋ＦＡＬ",
    "  -sq   : Ｑ０＋ＦＡＬ",
    "",
    "□画像形式",
    "  -oc   : フルカラー\u3000★初期設定",
    "  -om   : ２５６階調グレイスケール",
    "  -om3  : ２５６階調グレイスケール（３走査）",
    "",
    "□読み取り画質",
    "  -qh   : 高画質\u3000★初期設定",
    "  -qv   : 普通画質（高速）",
    "",
    "□解像度",
    "  -r    : 解像度（画素／ｍｍ）               [ x, y]  1.0 ~ 64.0",
    "  -d    : 解像度（ＰＰＩ）                   [ x, y] 25.4 ~ 1625.6",
    "",
};

constexpr std::size_t USAGE_PRINTED = 22; // lines shown; the 23rd entry stays unprinted
constexpr std::size_t USAGE_PAGE = 23;    // lines to a page

constexpr std::string_view UsagePrompt = "\e[33m---  [ﾘﾀｰﾝ]停止   [ｽﾍﾟｰｽ]次頁  ---\eM\e[m";

constexpr int KEY_RETURN = 0x0D;

// SwitchDiagram: five lines of 19 columns; the marks go into lines 2 (ON) and 3 (OFF).
constexpr std::array<std::string_view, 5> SwitchDiagram = {
    "+-----------------+",
    "|     1 2 3 4 5 6 |",
    "| ON              |",
    "| OFF             |",
    "+-----------------+",
};
constexpr std::size_t DIAGRAM_ON_LINE = 2;
constexpr std::size_t DIAGRAM_OFF_LINE = 3;
constexpr std::size_t DIAGRAM_FIRST_COLUMN = 6; // column of switch 1; each next one two further
constexpr std::string_view SWITCH_MARK = "ﾛ";   // byte 0xDB of the PC-98 character set
constexpr uint16_t UNSETTABLE_BITS = 0xFF03;    // above 0xFF or not a multiple of 4

// A diagram line with the mark in every column whose bit is set in `marks`.
std::string marked_line(std::string_view line, uint32_t marks)
{
    std::string out;
    for (std::size_t col = 0; col < line.size(); ++col) {
        if (marks & (1u << col))
            out += SWITCH_MARK;
        else
            out += line[col];
    }
    return out;
}

} // namespace

void page_lines(std::span<const std::string_view> lines, Paging paging, std::size_t page_size)
{
    if (page_size == 0)
        page_size = 1;
    std::size_t index = 0;
    for (;;) {
        for (std::size_t n = 0; n < page_size; ++n) {
            if (index >= lines.size())
                return;
            host::stdout_line(host::tx(lines[index]));
            ++index;
        }
        if (paging == Paging::Continuous)
            continue;
        host::stdout_line(host::tx(UsagePrompt));
        if (host::console_read_key() == KEY_RETURN) {
            host::console_write("\e[2K\eM");
            return;
        }
        host::console_write("\e[2K");
    }
}

void usage_show(uint16_t no_paging)
{
    page_lines(std::span(UsageLines).first(USAGE_PRINTED), no_paging != 0 ? Paging::Continuous : Paging::Paged,
               USAGE_PAGE);
}

void usage_show_in_user_language()
{
    for (std::string_view line : std::span(UsageLines).first(USAGE_PRINTED)) {
        const std::string text = host::tx(line);
        host::stdout_line(host::translation(text).value_or(text));
    }
}

int16_t switch_diagram_show(uint16_t address)
{
    if (address & UNSETTABLE_BITS)
        return -1;
    uint32_t on_marks = 0;
    uint32_t off_marks = 0;
    // Switch k (1..6) follows bit k + 1 of the address: set is OFF, clear is ON.
    for (unsigned k = 1; k <= 6; ++k) {
        uint32_t column_bit = 1u << (DIAGRAM_FIRST_COLUMN + 2 * (k - 1));
        if (address & (1u << (k + 1)))
            off_marks |= column_bit;
        else
            on_marks |= column_bit;
    }
    for (std::size_t i = 0; i < SwitchDiagram.size(); ++i) {
        uint32_t marks = i == DIAGRAM_ON_LINE ? on_marks : i == DIAGRAM_OFF_LINE ? off_marks : 0;
        host::stdout_line(host::tx(marked_line(SwitchDiagram[i], marks)));
    }
    return 0;
}

void version_show()
{
    host::stdout_line(host::tx("Vantu.exe version0.32"));
    host::stdout_line(host::tx("Copyright (C) " VANTU_BUILD_YEAR " the Vantu developers"));
    host::stdout_line(host::tx("JX-100 scanner reading tool for PC-98x1 and PC-x86"));
    host::stdout_line(host::tx("made at " __TIME__ " , " __DATE__));
}

} // namespace vantu
