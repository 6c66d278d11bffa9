// The screen drawn in a terminal: layout, half blocks, text cells, and updates
// that write only what changed.
#include "frontends/terminal_picture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vantu::frontends {
namespace {

// A small terminal that understands what TerminalPicture writes: cursor
// position, clear, 24-bit colours, underline, UTF-8 characters (CJK wide).
struct FakeTerminal {
    struct Cell {
        std::string glyph = " "; // "" for the second column of a wide character
        Rgb fg = 0;
        Rgb bg = 0;
        bool underline = false;
        bool operator==(const Cell&) const = default;
    };
    int cols, rows;
    std::vector<Cell> cells;
    int r = 0, c = 0;
    Rgb fg = 0xFFFFFF, bg = 0;
    bool underline = false;

    FakeTerminal(int w, int h) : cols(w), rows(h), cells(static_cast<std::size_t>(w * h)) {}
    Cell& at(int col, int row) { return cells[static_cast<std::size_t>(row * cols + col)]; }

    void sgr(const std::vector<int>& p)
    {
        for (std::size_t i = 0; i < p.size(); ++i) {
            if (p[i] == 0) {
                fg = 0xFFFFFF;
                bg = 0;
                underline = false;
            } else if (p[i] == 4) {
                underline = true;
            } else if (p[i] == 24) {
                underline = false;
            } else if ((p[i] == 38 || p[i] == 48) && i + 4 < p.size() + 0 && p[i + 1] == 2) {
                const Rgb v = static_cast<Rgb>(p[i + 2] << 16 | p[i + 3] << 8 | p[i + 4]);
                (p[i] == 38 ? fg : bg) = v;
                i += 4;
            } else {
                ADD_FAILURE() << "unexpected SGR " << p[i];
            }
        }
    }

    void feed(const std::string& s)
    {
        for (std::size_t i = 0; i < s.size();) {
            if (s[i] == '\x1b') {
                ASSERT_EQ(s[i + 1], '[');
                std::size_t j = i + 2;
                bool private_mode = s[j] == '?';
                std::vector<int> p;
                int v = -1;
                for (; j < s.size() && !(s[j] >= 0x40 && s[j] <= 0x7E); ++j) {
                    if (s[j] >= '0' && s[j] <= '9')
                        v = (v < 0 ? 0 : v * 10) + (s[j] - '0');
                    else if (s[j] == ';') {
                        p.push_back(v < 0 ? 0 : v);
                        v = -1;
                    }
                }
                p.push_back(v < 0 ? 0 : v);
                const char f = s[j];
                i = j + 1;
                if (private_mode)
                    continue;
                if (f == 'H') {
                    r = (p.size() > 0 && p[0] > 0 ? p[0] : 1) - 1;
                    c = (p.size() > 1 && p[1] > 0 ? p[1] : 1) - 1;
                } else if (f == 'J') {
                    for (auto& cell : cells)
                        cell = Cell{" ", 0, bg, false};
                } else if (f == 'm') {
                    sgr(p);
                } else {
                    ADD_FAILURE() << "unexpected sequence " << f;
                }
                continue;
            }
            const auto b = static_cast<unsigned char>(s[i]);
            ASSERT_GE(b, 0x20) << "control byte in the output";
            const std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
            const std::string glyph = s.substr(i, len);
            i += len;
            // Ideographs and full-width forms are wide; box drawing, half blocks
            // and half-width katakana narrow.
            uint32_t cp = len == 1 ? b : b & (0x7F >> len);
            for (std::size_t k = 1; k < len; ++k)
                cp = cp << 6 | (static_cast<unsigned char>(glyph[k]) & 0x3F);
            const bool wide = (cp >= 0x3000 && cp <= 0x9FFF) || (cp >= 0xFF01 && cp <= 0xFF60);
            ASSERT_LT(c, cols);
            ASSERT_LT(r, rows);
            // A blank shows no foreground: it is not kept.
            at(c, r) = Cell{glyph, glyph == " " && !underline ? 0 : fg, bg, underline};
            if (wide) {
                ASSERT_LT(c + 1, cols);
                at(c + 1, r) = Cell{"", fg, bg, underline};
            }
            c = std::min(cols - 1, c + (wide ? 2 : 1));
        }
    }
};

std::unique_ptr<ShownScreen> black_screen()
{
    auto s = std::make_unique<ShownScreen>();
    s->text_shown = true;
    return s;
}

// Paints dots in a colour, through a palette entry of its own (entry 0 stays black).
void fill(ShownScreen& s, int x0, int y0, int x1, int y1, Rgb c)
{
    std::size_t entry = 0;
    while (entry < 16 && s.palette[entry] != c && !(entry > 0 && s.palette[entry] == 0))
        ++entry;
    ASSERT_LT(entry, 16u) << "more colours than palette entries";
    s.palette[entry] = c;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            s.dots[static_cast<std::size_t>(y * 640 + x)] = static_cast<uint8_t>(entry);
}

void put_text(ShownScreen& s, int col, int row, std::string glyph, uint8_t attr, uint8_t columns = 1)
{
    auto& cell = s.cells[static_cast<std::size_t>(row * 80 + col)];
    cell = ShownCell{std::move(glyph), columns, attr};
    if (columns == 2)
        s.cells[static_cast<std::size_t>(row * 80 + col + 1)] = ShownCell{"", 0, attr};
}

constexpr uint8_t white = attribute_visible | attribute_red | attribute_green | attribute_blue;

TEST(TerminalPicture, AreaKeepsTheTextGridShape)
{
    struct Case {
        TerminalSize size;
        int left, top, cols, rows;
    };
    const Case cases[] = {
        // A whole number of cells per text cell while the text screen fits...
        {{80, 25}, 0, 0, 80, 25},   {{200, 50}, 20, 0, 160, 50}, {{100, 60}, 10, 17, 80, 25},
        {{160, 50}, 0, 0, 160, 50}, {{250, 80}, 5, 2, 240, 75},  {{159, 49}, 39, 12, 80, 25},
        // ...else the largest area of its shape.
        {{40, 10}, 4, 0, 32, 10},   {{79, 30}, 0, 3, 79, 24},    {{1, 1}, 0, 0, 1, 1},
        {{0, 0}, 0, 0, 1, 1},
    };
    for (const Case& c : cases) {
        const ScreenArea a = screen_area(c.size);
        EXPECT_EQ(a.left, c.left) << c.size.columns << "x" << c.size.rows;
        EXPECT_EQ(a.top, c.top) << c.size.columns << "x" << c.size.rows;
        EXPECT_EQ(a.columns, c.cols) << c.size.columns << "x" << c.size.rows;
        EXPECT_EQ(a.rows, c.rows) << c.size.columns << "x" << c.size.rows;
    }
}

TEST(TerminalPicture, HalfBlocksAndThinLines)
{
    auto s = black_screen();
    // Terminal cell (0, 0) of an 80 x 25 terminal covers dots 0..7 x 0..15:
    // red above, blue below.
    fill(*s, 0, 0, 8, 8, 0xFF0000);
    fill(*s, 0, 8, 8, 16, 0x0000FF);
    // A grey field with a one-dot white line through cell (10, 5).
    fill(*s, 80, 80, 88, 96, 0x444444);
    fill(*s, 80, 84, 88, 85, 0xFFFFFF);
    // A grey field whose dots differ a little: shown as its mean.
    fill(*s, 160, 160, 168, 176, 0x222222);
    fill(*s, 160, 160, 168, 161, 0x333333);
    TerminalPicture pic;
    FakeTerminal t(80, 25);
    t.feed(pic.update(*s, {80, 25}));
    EXPECT_EQ(t.at(0, 0), (FakeTerminal::Cell{"\u2580", 0xFF0000, 0x0000FF, false}));
    EXPECT_EQ(t.at(10, 5).glyph, "\u2580");
    EXPECT_EQ(t.at(10, 5).fg, 0xFFFFFFu); // the line stays visible
    EXPECT_EQ(t.at(10, 5).bg, 0x444444u);
    EXPECT_EQ(t.at(20, 10).fg, 0x242424u);
    EXPECT_EQ(t.at(20, 10).bg, 0x222222u);
    EXPECT_EQ(t.at(1, 0).bg, 0u);
}

TEST(TerminalPicture, FineDetailShowsAsItsMean)
{
    auto s = black_screen();
    // Cell (0, 0): upper half black and white stripes one dot wide, lower half
    // one stripe in four: each half shows the mean of its dots.
    for (int x = 0; x < 8; x += 2)
        fill(*s, x, 0, x + 1, 8, 0xFFFFFF);
    for (int x = 0; x < 8; ++x)
        if (x % 4 != 0)
            fill(*s, x, 8, x + 1, 16, 0xFFFFFF);
    // Cell (1, 0): a level between two others, dot by dot (a halftone).
    for (int y = 0; y < 16; ++y)
        for (int x = 8; x < 16; ++x)
            if ((x + y) % 2 == 0)
                fill(*s, x, y, x + 1, y + 1, 0x888888);
    // Cell (2, 0): white with a corner of one-dot lines in black, above; a
    // scatter of black dots below.
    fill(*s, 16, 0, 24, 16, 0xFFFFFF);
    fill(*s, 16, 3, 24, 4, 0);
    fill(*s, 20, 0, 21, 8, 0);
    for (int k = 0; k < 4; ++k)
        fill(*s, 16 + 2 * k, 9 + k, 17 + 2 * k, 10 + k, 0);
    TerminalPicture pic;
    FakeTerminal t(80, 25);
    t.feed(pic.update(*s, {80, 25}));
    EXPECT_EQ(t.at(0, 0).fg, 0x808080u);
    EXPECT_EQ(t.at(0, 0).bg, 0xBFBFBFu);
    EXPECT_EQ(t.at(1, 0).glyph, " "); // both halves alike
    EXPECT_EQ(t.at(1, 0).bg, 0x444444u);
    EXPECT_EQ(t.at(2, 0).fg, 0u);         // the thin lines stay visible
    EXPECT_EQ(t.at(2, 0).bg, 0xEFEFEFu); // scattered dots do not
}

TEST(TerminalPicture, TextCellsOverTheGraphics)
{
    auto s = black_screen();
    fill(*s, 0, 0, 640, 400, 0x888888);
    put_text(*s, 0, 0, "A", white);
    put_text(*s, 1, 0, "B", attribute_visible | attribute_red | attribute_reverse);
    put_text(*s, 2, 0, "C", attribute_red); // not visible
    put_text(*s, 3, 0, "中", attribute_visible | attribute_green, 2);
    put_text(*s, 5, 0, "\u2500", attribute_visible | attribute_blue | attribute_underline);
    put_text(*s, 6, 0, "", white | attribute_reverse); // blank reverse cell: solid
    TerminalPicture pic;
    FakeTerminal t(80, 25);
    t.feed(pic.update(*s, {80, 25}));
    EXPECT_EQ(t.at(0, 0), (FakeTerminal::Cell{"A", 0xFFFFFF, 0x888888, false}));
    EXPECT_EQ(t.at(1, 0), (FakeTerminal::Cell{"B", 0x888888, 0xFF0000, false}));
    EXPECT_EQ(t.at(2, 0).glyph, " ");
    EXPECT_EQ(t.at(2, 0).bg, 0x888888u);
    EXPECT_EQ(t.at(3, 0), (FakeTerminal::Cell{"中", 0x00FF00, 0x888888, false}));
    EXPECT_EQ(t.at(4, 0).glyph, "");
    EXPECT_EQ(t.at(5, 0), (FakeTerminal::Cell{"\u2500", 0x0000FF, 0x888888, true}));
    EXPECT_EQ(t.at(6, 0).bg, 0xFFFFFFu);

    // Switched off, the text screen shows nothing.
    s->text_shown = false;
    pic.invalidate();
    FakeTerminal off(80, 25);
    off.feed(pic.update(*s, {80, 25}));
    EXPECT_EQ(off.at(0, 0).glyph, " ");
    EXPECT_EQ(off.at(0, 0).bg, 0x888888u);
}

TEST(TerminalPicture, WideCharactersAlwaysFillTheirSecondColumn)
{
    // The fake terminal draws arrows one column wide, as most terminals do:
    // the second column of the PC-98's wide cell must not keep what stood
    // there before.
    auto s = black_screen();
    put_text(*s, 5, 2, "a", white);
    put_text(*s, 6, 2, ":", white);
    put_text(*s, 7, 2, "]", white);
    TerminalPicture pic;
    FakeTerminal t(80, 25);
    t.feed(pic.update(*s, {80, 25}));
    put_text(*s, 5, 2, "\u2191", white, 2); // ↑
    t.feed(pic.update(*s, {80, 25}));
    EXPECT_EQ(t.at(5, 2).glyph, "\u2191");
    EXPECT_EQ(t.at(6, 2).glyph, " ");
    EXPECT_EQ(t.at(7, 2).glyph, "]");
    // A full draw gives the same.
    TerminalPicture fresh;
    FakeTerminal full(80, 25);
    full.feed(fresh.update(*s, {80, 25}));
    EXPECT_EQ(full.at(6, 2).glyph, " ");
    EXPECT_EQ(full.at(7, 2).glyph, "]");
}

TEST(TerminalPicture, ScaledTextAndNoRoomForAWideCharacter)
{
    auto s = black_screen();
    put_text(*s, 1, 1, "x", white);
    put_text(*s, 2, 1, "", white | attribute_reverse);
    put_text(*s, 10, 5, "\u2500", white); // ─
    put_text(*s, 11, 5, "\u2502", white); // │
    put_text(*s, 12, 5, "\u250C", white); // ┌
    put_text(*s, 78, 24, "中", white, 2);
    TerminalPicture pic;
    // Twice the size: text cell (1, 1) is terminal cells 2..3 x 2..3; ASCII
    // takes its full-width form, box lines run on through their blocks.
    FakeTerminal big(160, 50);
    big.feed(pic.update(*s, {160, 50}));
    EXPECT_EQ(big.at(2, 2).glyph, "\uFF58"); // ｘ
    EXPECT_EQ(big.at(3, 2).glyph, "");
    EXPECT_EQ(big.at(2, 3).glyph, " ");
    for (int c = 4; c < 6; ++c)
        for (int r = 2; r < 4; ++r)
            EXPECT_EQ(big.at(c, r).bg, 0xFFFFFFu) << c << "," << r; // a solid reverse block
    EXPECT_EQ(big.at(20, 10).glyph, "\u2500");
    EXPECT_EQ(big.at(21, 10).glyph, "\u2500");
    EXPECT_EQ(big.at(20, 11).glyph, " ");
    EXPECT_EQ(big.at(22, 10).glyph, "\u2502");
    EXPECT_EQ(big.at(22, 11).glyph, "\u2502");
    EXPECT_EQ(big.at(23, 10).glyph, " ");
    EXPECT_EQ(big.at(24, 10).glyph, "\u250C");
    EXPECT_EQ(big.at(25, 10).glyph, "\u2500");
    EXPECT_EQ(big.at(24, 11).glyph, "\u2502");
    EXPECT_EQ(big.at(156, 48).glyph, "中");
    // Half the size: text cells share terminal cells; the wide character at
    // the last terminal column has no room and leaves a blank.
    FakeTerminal small(40, 12);
    pic.invalidate();
    small.feed(pic.update(*s, {40, 12}));
    EXPECT_EQ(small.at(39, 11).glyph, " ");
}

TEST(TerminalPicture, UpdatesWriteOnlyChangesAndMatchAFullDraw)
{
    auto s = black_screen();
    fill(*s, 0, 0, 640, 400, 0x336699);
    put_text(*s, 10, 3, "中", white, 2);
    put_text(*s, 12, 3, "a", white);
    TerminalPicture pic;
    FakeTerminal t(90, 30);
    t.feed(pic.update(*s, {90, 30}));
    EXPECT_EQ(pic.update(*s, {90, 30}), ""); // nothing changed

    // A sequence of changes, each applied as an update, must leave the
    // terminal as a full draw of the last state would.
    const auto step = [&](auto change) {
        change(*s);
        const std::string bytes = pic.update(*s, {90, 30});
        EXPECT_EQ(bytes.find("\x1b[2J"), std::string::npos);
        t.feed(bytes);
        TerminalPicture fresh;
        FakeTerminal full(90, 30);
        full.feed(fresh.update(*s, {90, 30}));
        for (int r = 0; r < 30; ++r)
            for (int c = 0; c < 90; ++c)
                ASSERT_EQ(t.at(c, r), full.at(c, r)) << "cell " << c << "," << r;
    };
    step([](ShownScreen& x) { fill(x, 300, 200, 301, 260, 0xFFFFFF); });   // a thin line
    step([](ShownScreen& x) { put_text(x, 10, 3, "b", white); put_text(x, 11, 3, "c", white); }); // wide becomes narrow
    step([](ShownScreen& x) { put_text(x, 11, 3, "字", white, 2); });       // narrow becomes wide
    step([](ShownScreen& x) { put_text(x, 13, 3, "", white | attribute_underline); });
    step([](ShownScreen& x) { x.text_shown = false; });
    step([](ShownScreen& x) { fill(x, 0, 0, 640, 400, 0); x.text_shown = true; });

    // A change of size draws everything afresh.
    const std::string resized = pic.update(*s, {100, 40});
    EXPECT_EQ(resized.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u);
}

// The colours of terminals with fewer than 24-bit: the nearest palette entry
// through the entry's own sequences; without colours, light and dark as block
// characters and reverse video.
TEST(TerminalPicture, ColoursAsTheTerminalOffersThem)
{
    auto s = black_screen();
    fill(*s, 0, 0, 8, 8, 0xFF0000);   // cell (0, 0): red above, black below
    fill(*s, 8, 8, 16, 16, 0xEEEEEE); // cell (1, 0): black above, near white below
    fill(*s, 16, 0, 24, 16, 0xFFFFFF); // cell (2, 0): white
    put_text(*s, 10, 10, "A", white | attribute_reverse);
    struct Case {
        const char* term;
        std::vector<std::string> has;     // sequences the drawing holds
        std::vector<std::string> has_not; // and those it never holds
    };
    const Case cases[] = {
        {"xterm-256color", {"\x1b[38;5;196m\x1b[48;5;16m", "\x1b[38;5;16m\x1b[48;5;255m"}, {"38;2;", "\x1b[31m"}},
        {"linux", {"\x1b[31m\x1b[40m", "\x1b[30m\x1b[47m"}, {"38;2;", "38;5;"}},
        {"vt100", {"\u2584", "\u2588", "\x1b[7m"}, {"38;", "48;", "\x1b[30m", "\x1b[37m", "\x1b[40m", "\x1b[47m"}},
    };
    for (const Case& c : cases) {
        std::string why;
        TerminalPicture pic(read_terminal_abilities(c.term, nullptr, why));
        std::string bytes = pic.update(*s, {80, 25});
        for (const std::string& part : c.has)
            EXPECT_NE(bytes.find(part), std::string::npos) << c.term << " " << ::testing::PrintToString(part);
        for (const std::string& part : c.has_not)
            EXPECT_EQ(bytes.find(part), std::string::npos) << c.term << " " << ::testing::PrintToString(part);
        // A second update of the same screen writes nothing.
        EXPECT_EQ(pic.update(*s, {80, 25}), "") << c.term;
    }
}

} // namespace
} // namespace vantu::frontends
