// The info panel's texts as console bytes, the screen switch and the help page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/console_capture.h"
#include "common/fake_pc98.h"
#include "host/charset.h"
#include "src/preview/help_page.h"
#include "src/preview/panel.h"
#include "src/preview/panel_values.h"

namespace vantu {
namespace {

using test::ConsoleCapture;
using test::FakePc98;
using test::FakeSeamScope;

// Console charset Shift-JIS for one test, so the expected bytes are the PC-98's.
class SjisConsole {
public:
    // The destructor sets UTF-8 outright and does not bring back the charset found at
    // construction, so two nested objects would end Shift-JIS at the inner one's end. The object
    // has to live across the drawing calls whose bytes are compared.
    SjisConsole() { host::set_console_charset(host::Charset::Sjis); }
    ~SjisConsole() { host::set_console_charset(host::Charset::Utf8); }
};

// Columns a Shift-JIS text takes on the text screen: escape sequences none,
// one-byte codes one, the line-drawing row 0x86 one, other two-byte codes two.
int screen_columns(const std::string& s)
{
    int columns = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        // A sequence with a bracket runs up to its closing letter: the inner loop stops on that
        // letter and the outer ++i steps past it. Any other escape is taken as two bytes, as in
        // "\e*". For "\x86\x45\e[m" the result is 1.
        if (c == 0x1B) {
            if (i + 1 < s.size() && s[i + 1] == '[') {
                i += 2;
                while (i < s.size() && !std::isalpha(static_cast<unsigned char>(s[i])))
                    ++i;
            } else {
                ++i;
            }
        } else if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) {
            // The second byte is skipped here and must not be looked at by itself, because it can
            // equal an ASCII character: the pair 0x86 0x5B ends in the code of '['. Half-width
            // katakana such as 0xD8 lie between the two lead byte ranges and count one column
            // below.
            columns += c == 0x86 ? 1 : 2;
            ++i;
        } else {
            ++columns;
        }
    }
    return columns;
}

// The texts written after each cursor placement "\e[l;cH", in order.
struct Placed {
    int line, column;
    std::string text;
};

std::vector<Placed> split_placements(const std::string& s)
{
    // Whatever stands before the first placement is dropped, so callers check the leading "\e*"
    // separately. Colour sequences stay inside the text of the placement they follow.
    std::vector<Placed> out;
    std::size_t i = 0;
    while ((i = s.find("\e[", i)) != std::string::npos) {
        int line = 0, column = 0, n = 0;
        // sscanf returns 2 as soon as both numbers are read, even if no 'H' follows. %n is reached
        // after the 'H' matched, so n staying 0 tells another two-number sequence from a
        // placement. For "\e[6;13H" n is 7, the offset of the text.
        if (std::sscanf(s.c_str() + i, "\e[%d;%dH%n", &line, &column, &n) == 2 && n > 0) {
            std::size_t start = i + static_cast<std::size_t>(n);
            std::size_t next = start;
            int l2, c2, n2;
            // The text ends at the next sequence with two numbers. "\e[33m" yields one number and
            // "\e[m" none, so the search steps over them and goes on.
            while ((next = s.find("\e[", next)) != std::string::npos &&
                   !(std::sscanf(s.c_str() + next, "\e[%d;%dH%n", &l2, &c2, &n2) == 2))
                next += 2;
            out.push_back({line, column, s.substr(start, next == std::string::npos ? std::string::npos : next - start)});
            // Continuing at the placement just found, not behind it, lets the outer loop take it
            // as the next entry. Without a next one, the end of the string finishes the search.
            i = next == std::string::npos ? s.size() : next;
        } else {
            i += 2;
        }
    }
    return out;
}

TEST(PanelValues, FieldTexts)
{
    // The expected texts amount to 640 length units per centimetre: 1600 / 640 = 2.50 and 32 / 640
    // = 0.05. The field is five characters wide, padded with a blank on the left, so a shorter
    // number fully covers a longer one drawn before it.
    struct Case {
        uint16_t length;
        const char* text;
    };
    for (auto c : std::vector<Case>{{0, " 0.00"}, {32, " 0.05"}, {64, " 0.10"}, {1600, " 2.50"},
                                    {3200, " 5.00"}, {10240, "16.00"}})
        EXPECT_EQ(panel_centimetres(c.length), c.text) << c.length;

    // The argument counts tenths, so 254 becomes 25.4, right-aligned in six characters. 16256
    // fills the field completely.
    EXPECT_EQ(panel_tenths(254), "  25.4");
    EXPECT_EQ(panel_tenths(1016), " 101.6");
    EXPECT_EQ(panel_tenths(16256), "1625.6");

    // The field is eleven characters wide, commas included, which 999,999,999 fills exactly.
    struct Bytes {
        uint32_t v;
        const char* text;
    };
    for (auto c : std::vector<Bytes>{{0, "          0"}, {999, "        999"}, {1000, "      1,000"},
                                     {1234567, "  1,234,567"}, {999999999, "999,999,999"}})
        EXPECT_EQ(panel_bytes(c.v), c.text) << c.v;
    // Wider than the field: longer, no digit lost.
    EXPECT_EQ(panel_bytes(4294967295u), "4,294,967,295");
}

// One refresh of the panel at the left, with a raw output whose size is
// cluster + W x H x 3, so the capacity shown is chosen by the geometry.
struct PanelCase {
    const char* name;
    PanelRefresh refresh;
    FrameArea frame;
    ImageGeometry geometry;
    uint16_t cluster;
    uint16_t column; // panel column: 1 left, 62 right
    std::string expected; // Shift-JIS console bytes
};

const std::string return_line = "\x86\x45\e[36m [\xD8\xC0\xB0\xDD]  \x8A\x6D\x92\xE8\x81\x40\x81\x40\e[m\x86\x46";
const std::string dashed_line = "\x86\x45\e[m ------  ----\x81\x40\x81\x40\e[m\x86\x46";

// Just these four fields are set; the rest of ImageGeometry keeps its defaults.
ImageGeometry geometry_of(uint16_t w, uint16_t h, uint32_t xr, uint32_t yr)
{
    ImageGeometry g;
    g.width = w;
    g.height = h;
    g.x_res = xr;
    g.y_res = yr;
    return g;
}

TEST(Panel, ValueTextsAsConsoleBytes)
{
    const std::vector<PanelCase> cases = {
        {"start 0 and 16.00", PR_START, {0, 10240, 256, 256}, geometry_of(1, 1, 4000, 4000), 0, 1,
         "\e[6;13H\e[33m 0.00\e[m\e[5;13H\e[33m16.00\e[m"},
        {"default lengths", PR_LENGTH, {1600, 2560, 3200, 5120}, geometry_of(1, 1, 4000, 4000), 0, 1,
         "\e[9;13H\e[33m 5.00\e[m\e[8;13H\e[33m 8.00\e[m"},
        {"size", PR_SIZE, {}, geometry_of(200, 10240, 4000, 4000), 0, 1,
         "\e[11;13H\e[33m  200\e[m\e[12;13H\e[33m10240\e[m"},
        {"resolutions 25.4 and 1625.6", PR_RESOLUTION, {}, geometry_of(1, 1, 1000, 64000), 0, 1,
         "\e[2;12H\e[33m  25.4\e[m\e[3;12H\e[33m1625.6\e[m"},
        {"resolution 101.6", PR_RESOLUTION, {}, geometry_of(1, 1, 4000, 4000), 0, 1,
         "\e[2;12H\e[33m 101.6\e[m\e[3;12H\e[33m 101.6\e[m"},
        {"capacity 0", PR_CAPACITY, {}, geometry_of(0, 0, 4000, 4000), 0, 1,
         "\e[14;7H\e[33m          0\e[m\e[21;1H" + return_line},
        {"capacity 999", PR_CAPACITY, {}, geometry_of(0, 0, 4000, 4000), 999, 1,
         "\e[14;7H\e[33m        999\e[m\e[21;1H" + return_line},
        {"capacity 1,000", PR_CAPACITY, {}, geometry_of(0, 0, 4000, 4000), 1000, 1,
         "\e[14;7H\e[33m      1,000\e[m\e[21;1H" + return_line},
        {"capacity 1,234,567", PR_CAPACITY, {}, geometry_of(642, 641, 4000, 4000), 1, 1,
         "\e[14;7H\e[33m  1,234,567\e[m\e[21;1H" + return_line},
        {"over capacity: red, dashes", PR_CAPACITY | PR_OVER_CAPACITY, {}, geometry_of(642, 641, 4000, 4000), 1, 1,
         "\e[14;7H\e[31m  1,234,567\e[m\e[21;1H" + dashed_line},
        {"state bit alone draws nothing", PR_OVER_CAPACITY | 0x0E00, {}, geometry_of(1, 1, 4000, 4000), 0, 1, ""},
        {"right side: values at column 74", PR_START, {0, 0, 256, 256}, geometry_of(1, 1, 4000, 4000), 0, 62,
         "\e[6;74H\e[33m 0.00\e[m\e[5;74H\e[33m 0.00\e[m"},
    };
    SjisConsole sjis;
    for (const auto& c : cases) {
        OutputSpec out;
        out.format = FORMAT_RAW;
        out.cluster_bytes = c.cluster;
        PanelPlace place;
        // Side and column are set together: side 1 goes with column 1 and side 0 with column 62.
        // The values follow the column by a fixed distance, 1 + 12 = 13 at the left and 62 + 12 =
        // 74 at the right.
        place.side = c.column == 1 ? 1 : 0;
        place.column = c.column;
        // A fresh capture for each case keeps the bytes of one refresh apart from the next, so the
        // empty expectation of the state bit case means that not a single escape was sent.
        ConsoleCapture capture;
        panel_draw(c.refresh, &c.frame, &c.geometry, &place, &out);
        EXPECT_EQ(capture.bytes, c.expected) << c.name;
    }
}

TEST(Panel, WholePanelIsNineteenColumnsByTwentyTwoLines)
{
    SjisConsole sjis;
    for (uint16_t column : {1, 62}) {
        FrameArea frame;
        ImageGeometry g = geometry_of(200, 320, 4000, 4000);
        OutputSpec out;
        out.format = FORMAT_BMP;
        PanelPlace place{static_cast<uint8_t>(column == 1 ? 1 : 0), column, 1};
        ConsoleCapture capture;
        // PR_ALL yields the 22 frame and label lines and no values, which is why the value fields
        // are blank below. Adding the values takes the single refresh bits, as 0xFF does in the
        // next test.
        panel_draw(PR_ALL, &frame, &g, &place, &out);
        ASSERT_EQ(capture.bytes.substr(0, 2), "\e*");
        auto placed = split_placements(capture.bytes);
        ASSERT_EQ(placed.size(), 22u);
        for (int i = 0; i < 22; ++i) {
            EXPECT_EQ(placed[i].line, 1 + i);
            EXPECT_EQ(placed[i].column, column);
            EXPECT_EQ(screen_columns(placed[i].text), 19) << "line " << i;
        }
        EXPECT_EQ(placed[0].text, "\e[m\x86\x4F" + [] { std::string s; for (int k = 0; k < 17; ++k) s += "\x86\x43"; return s; }() + "\x86\x55");
        // The label ends with the colon in column 11 and leaves seven blanks. A resolution of six
        // characters written at column 12 ends in column 17 and does not touch the border in
        // column 19.
        EXPECT_EQ(placed[1].text, "\x86\x45\e[m\x89\xF0\x91\x9C\x93\x78  x:       \x86\x46");
        EXPECT_EQ(placed[3].text, "\x86\x45" + [] { std::string s; for (int k = 0; k < 17; ++k) s += "\x86\x4B"; return s; }() + "\x86\x46");
        EXPECT_EQ(placed[15].text, "\x86\x58" + [] { std::string s; for (int k = 0; k < 17; ++k) s += "\x86\x44"; return s; }() + "\x86\x5E");
        EXPECT_EQ(placed[20].text, return_line);
        EXPECT_EQ(placed[16].text, placed[0].text);
        EXPECT_EQ(placed[21].text, placed[15].text);
    }
}

TEST(Panel, EverythingInItsOrder)
{
    // 0xFF: frame and labels, then start, length, size, capacity, resolution.
    SjisConsole sjis;
    // Frame and place keep their defaults here. The expected columns 13, 7 and 12 show that a
    // default PanelPlace puts the panel at the left edge.
    FrameArea frame;
    ImageGeometry g = geometry_of(200, 320, 4000, 4000);
    OutputSpec out;
    out.format = FORMAT_BMP;
    PanelPlace place;
    ConsoleCapture capture;
    panel_draw(0xFF, &frame, &g, &place, &out);
    auto placed = split_placements(capture.bytes);
    ASSERT_EQ(placed.size(), 22u + 2 + 2 + 2 + 2 + 2);
    std::vector<std::pair<int, int>> after;
    // The first 22 entries are the frame and labels. They have to come first, since their blank
    // fields would wipe out values already drawn.
    for (std::size_t i = 22; i < placed.size(); ++i)
        after.emplace_back(placed[i].line, placed[i].column);
    std::vector<std::pair<int, int>> expected = {{6, 13}, {5, 13}, {9, 13}, {8, 13}, {11, 13}, {12, 13},
                                                 {14, 7}, {21, 1}, {2, 12}, {3, 12}};
    EXPECT_EQ(after, expected);
    // Colour BMP of 200 x 320: 54 + 600 x 320.
    EXPECT_EQ(placed[28].text, "\e[33m    192,054\e[m");
}

TEST(ScreenSwitch, DimAndTextFlags)
{
    // Each byte of the state counts as a whole: 0x0080 dims just as 0x0001 does, and 0x8000 shows
    // the text just as 0x0100 does. Dimming takes level 15 to 11 and level 1 to 0.
    struct Case {
        ScreenState state;
        uint8_t level_15; // 4-bit level of palette entry 15
        uint8_t level_1;
        bool text;
    };
    for (auto c : std::vector<Case>{{0x0000, 15, 1, false}, {0x0001, 11, 0, false}, {0x0100, 15, 1, true},
                                    {0x0101, 11, 0, true}, {0x8000, 15, 1, true}, {0x0080, 11, 0, false}}) {
        FakePc98 fake;
        FakeSeamScope scope(fake);
        // The fake starts with the opposite text state, so a screen_switch that left the text
        // screen alone would fail in every case.
        fake.text_shown = !c.text;
        screen_switch(c.state);
        EXPECT_EQ(fake.shown_level(15), c.level_15) << std::hex << c.state;
        EXPECT_EQ(fake.shown_level(1), c.level_1) << std::hex << c.state;
        EXPECT_EQ(fake.text_shown, c.text) << std::hex << c.state;
    }
}

TEST(HelpPage, DrawsTwentyFourLinesAndPutsTheTextScreenBack)
{
    SjisConsole sjis;
    for (uint16_t key : {test::KEY_ESC, test::KEY_RET, test::KEY_Q}) {
        FakePc98 fake;
        FakeSeamScope scope(fake);
        // Codes and attributes get different patterns that change from cell to cell, so a restore
        // that is shifted, partial or mixes up the two areas shows in the comparison.
        for (std::size_t i = 0; i < fake.codes.size(); ++i) {
            fake.codes[i] = static_cast<uint8_t>(i * 7);
            fake.attributes[i] = static_cast<uint8_t>(i * 13 + 1);
        }
        const auto codes = fake.codes;
        const auto attributes = fake.attributes;
        // The console scribbles over the text memory, as the screen's driver would.
        std::size_t at = 0;
        // Each console byte overwrites one cell and its attribute, wrapping at the end of the
        // memory. The comparison below therefore holds only if help_show saves the text memory
        // before its first output and writes it back after its last.
        int sink = host::add_console_sink([&](std::string_view b) {
            for (char ch : b) {
                fake.codes[at % fake.codes.size()] = static_cast<uint8_t>(ch);
                fake.attributes[at++ % fake.codes.size()] = 0xE1;
            }
        });
        // The queue starts with an empty entry, so the page has to go on waiting, and ends with an
        // arrow key that must not be taken after the closing key.
        fake.keys = {{std::nullopt}, {key}, {test::KEY_UP}};
        ConsoleCapture capture;
        help_show(0x0001); // the caller's screen: dimmed, text hidden
        // The sink refers to locals of this loop pass, so it must be gone before they are.
        host::remove_console_sink(sink);

        EXPECT_EQ(fake.codes, codes);
        EXPECT_EQ(fake.attributes, attributes);
        // On return the state passed in applies again: level 11 and hidden text belong to 0x0001,
        // not to the page's own screen.
        EXPECT_EQ(fake.shown_level(15), 11);
        EXPECT_FALSE(fake.text_shown);
        ASSERT_EQ(fake.at_keys.size(), 1u); // the one key, no more
        // While the page waited: text on, every level dark slate.
        EXPECT_TRUE(fake.at_keys[0].text_shown);
        EXPECT_EQ(fake.at_keys[0].level_15, 4);

        ASSERT_EQ(capture.bytes.substr(0, 2), "\e*");
        auto placed = split_placements(capture.bytes);
        ASSERT_EQ(placed.size(), 24u);
        for (int i = 0; i < 24; ++i) {
            EXPECT_EQ(placed[i].line, i + 1);
            EXPECT_EQ(placed[i].column, 1);
            EXPECT_EQ(screen_columns(placed[i].text), 79) << "help line " << i + 1;
        }
        // The bottom line adds up to 79 columns: 3 blanks, 8 for the bracketed word with its
        // blanks, 4 for two kanji, 55 blanks and 9 for the page number.
        EXPECT_EQ(placed[23].text, "\e[37m   \e[37m [HELP] \x95\x9C\x8B\x41" + std::string(55, ' ') +
                                       "\e[30m 01/01   \e[37m");
        // The junction under the second edge of line 2 is column 40.
        std::size_t junction = placed[2].text.find("\x86\x5B");
        // Without this stop a missing junction would make substr return the whole line, and the
        // next check would report 79 columns instead of the real cause.
        ASSERT_NE(junction, std::string::npos);
        EXPECT_EQ(screen_columns(placed[2].text.substr(0, junction)), 39);
    }
}

TEST(HelpPage, Palette)
{
    // Two shades fill the palette, split at entry 8, so colour numbers that differ in their lower
    // three bits alone look the same while the page is up.
    for (unsigned i = 0; i < 16; ++i) {
        std::array<uint8_t, 3> expected = i < 8 ? std::array<uint8_t, 3>{0x33, 0x44, 0x44}
                                                : std::array<uint8_t, 3>{0x44, 0x55, 0x55};
        EXPECT_EQ(HELP_PALETTE[i], expected) << i;
    }
}

} // namespace
} // namespace vantu
