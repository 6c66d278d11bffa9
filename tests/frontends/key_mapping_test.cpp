// The key mapping of the window and the terminal: host keys to PC-98 key data
// and shift state.
#include "frontends/key_mapping.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#if __has_include(<SDL2/SDL_keycode.h>)
#include <SDL2/SDL_keycode.h>
// Set only when the SDL header is found. Without it the SDL cases at the end are not compiled at
// all, so the rest of the tests still build on a host that has no SDL.
#define HAVE_SDL_KEYCODES 1
#endif

namespace vantu::frontends {
namespace {

// Runs one byte string through a fresh decoder, so no half-read sequence carries over from one
// case to the next. The flush at the end matters: a trailing ESC is held back as a possible start
// of a sequence and becomes a key only there.
std::vector<Pc98Key> decode(std::string_view bytes)
{
    TerminalKeyDecoder d;
    std::vector<Pc98Key> out;
    d.feed(bytes, out);
    d.flush(out);
    return out;
}

TEST(KeyMapping, CharactersOnTheJisLayout)
{
    struct Case {
        char c;
        uint16_t key_data;
        uint8_t shift;
    };
    // The high byte names the key and the low byte is the character's own code: 'y' is 0x15 with
    // 0x79, 'Y' the same key 0x15 with 0x59 and SHIFT. Pairs follow the Japanese layout, so '+'
    // shares key 0x26 with ';', and '=' is SHIFT on the '-' key 0x0B. '_' has a key of its own and
    // needs no SHIFT.
    const Case cases[] = {
        {'y', 0x1579, 0},    {'Y', 0x1559, 1},   {'n', 0x2E6E, 0}, {'a', 0x1D61, 0},
        {'z', 0x297A, 0},    {'m', 0x2F6D, 0},   {'q', 0x1071, 0}, {'p', 0x1970, 0},
        {'l', 0x256C, 0},    {'1', 0x0131, 0},   {'0', 0x0A30, 0}, {'!', 0x0121, 1},
        {'"', 0x0222, 1},    {'+', 0x262B, 1},   {';', 0x263B, 0}, {':', 0x273A, 0},
        {'*', 0x272A, 1},    {'-', 0x0B2D, 0},   {'=', 0x0B3D, 1}, {'^', 0x0C5E, 0},
        {'\\', 0x0D5C, 0},   {'|', 0x0D7C, 1},   {'@', 0x1A40, 0}, {'[', 0x1B5B, 0},
        {']', 0x285D, 0},    {',', 0x302C, 0},   {'<', 0x303C, 1}, {'.', 0x312E, 0},
        {'/', 0x322F, 0},    {'?', 0x323F, 1},   {'_', 0x335F, 0}, {' ', 0x3420, 0},
    };
    for (const Case& c : cases) {
        auto k = key_for_character(c.c);
        ASSERT_TRUE(k) << c.c;
        EXPECT_EQ(k->key_data, c.key_data) << c.c;
        EXPECT_EQ(k->shift, c.shift) << c.c;
    }
    // DEL and newline are not characters here; the terminal decoder maps those bytes to Backspace
    // and Return itself. 0xA5 is outside ASCII and is negative where char is signed, so it also
    // checks that such a value finds no key.
    EXPECT_FALSE(key_for_character('\x7F'));
    EXPECT_FALSE(key_for_character('\n'));
    EXPECT_FALSE(key_for_character('\xA5'));
}

TEST(KeyMapping, ControlCharacters)
{
    // The low byte is the character cut to its five low bits: 'c' (0x63) and 'C' (0x43) both give
    // 0x03, '@' gives 0x00 and '_' gives 0x1F. The high byte stays that of the plain key.
    EXPECT_EQ(key_for_control('c'), (Pc98Key{0x2B03, shift_bit_ctrl}));
    EXPECT_EQ(key_for_control('C'), (Pc98Key{0x2B03, shift_bit_ctrl}));
    EXPECT_EQ(key_for_control('@'), (Pc98Key{0x1A00, shift_bit_ctrl}));
    EXPECT_EQ(key_for_control('_'), (Pc98Key{0x331F, shift_bit_ctrl}));
    EXPECT_FALSE(key_for_control('1'));
}

TEST(TerminalKeys, SequencesToKeys)
{
    struct Case {
        const char* bytes;
        uint16_t key_data;
        uint8_t shift;
    };
    // The number after the semicolon is one more than a sum of SHIFT 1, Alt 2, CTRL 4 and Meta 8.
    // In "1;6C" 6 - 1 = 5 is SHIFT and CTRL, reported as 0x01 | 0x10 = 0x11. 3 (Alt) and 9 (Meta)
    // both become 0x08. Terminals disagree on Home, End and F1, hence several spellings for one
    // key.
    const Case cases[] = {
        {"\x1b[A", 0x3A00, 0},       {"\x1b[B", 0x3D00, 0},      {"\x1b[C", 0x3C00, 0},
        {"\x1b[D", 0x3B00, 0},       {"\x1bOA", 0x3A00, 0},      {"\x1bOD", 0x3B00, 0},
        {"\x1b[1;2A", 0x3A00, 0x01}, {"\x1b[1;5B", 0x3D00, 0x10}, {"\x1b[1;6C", 0x3C00, 0x11},
        {"\x1b[1;3D", 0x3B00, 0x08}, {"\x1b[1;9D", 0x3B00, 0x08}, {"\x1b[6~", 0x3600, 0},
        {"\x1b[5~", 0x3700, 0},      {"\x1b[5;5~", 0x3700, 0x10}, {"\x1b[2~", 0x3800, 0},
        {"\x1b[3~", 0x3900, 0},      {"\x1b[H", 0x3E00, 0},      {"\x1b[1~", 0x3E00, 0},
        {"\x1bOH", 0x3E00, 0},       {"\x1b[7~", 0x3E00, 0},     {"\x1b[F", 0x3F00, 0},
        {"\x1b[4~", 0x3F00, 0},      {"\x1bOF", 0x3F00, 0},      {"\x1bOP", 0x3F00, 0},
        {"\x1b[11~", 0x3F00, 0},     {"\x1b[1;2P", 0x3F00, 0x01}, {"\r", 0x1C0D, 0},
        {"\n", 0x1C0D, 0},           {"\x1bOM", 0x1C0D, 0},      {"\t", 0x0F09, 0},
        {"\x1b[Z", 0x0F09, 0x01},    {"\x7f", 0x0E08, 0},        {"\x08", 0x0E08, 0},
        {"\x1b", 0x001B, 0},         {" ", 0x3420, 0},           {"y", 0x1579, 0},
        {"Y", 0x1559, 0x01},         {"\x01", 0x1D01, 0x10},
        // ESC ESC before a sequence: the key with Alt held (rxvt).
        {"\x1b\x1b[A", 0x3A00, 0x08}, {"\x1b\x1bOB", 0x3D00, 0x08}, {"\x1b\x1b[5~", 0x3700, 0x08},
        {"\x1b\x1b[1;2C", 0x3C00, 0x09}, {"\x1b\x1b[Z", 0x0F09, 0x09},
    };
    for (const Case& c : cases) {
        auto keys = decode(c.bytes);
        // Exactly one key: a sequence that leaked its tail as characters would give more. It must
        // be an ASSERT, since keys[0] below is not valid on an empty result.
        ASSERT_EQ(keys.size(), 1u) << testing::PrintToString(std::string(c.bytes));
        EXPECT_EQ(keys[0].key_data, c.key_data) << testing::PrintToString(std::string(c.bytes));
        EXPECT_EQ(keys[0].shift, c.shift) << testing::PrintToString(std::string(c.bytes));
    }
}

TEST(TerminalKeys, NoKeyForUnknownOrPrivateSequences)
{
    // An unknown sequence has to be swallowed up to its final byte. If "\x1b[99~" were dropped
    // only in part, its digits would come through as typed keys.
    for (const char* bytes : {"\x1b[M", "\x1b[99~", "\x1b[<0;10;10M", "\x1b[?1;2c", "\x1bOx",
                              "\xc3\xa9", "\xe3\x81\x82", "\x1b[1;2;3;4;5;6A"}) {
        EXPECT_TRUE(decode(bytes).empty()) << testing::PrintToString(std::string(bytes));
    }
}

TEST(TerminalKeys, SequencesSplitAcrossReadsAndLoneEscape)
{
    TerminalKeyDecoder d;
    std::vector<Pc98Key> out;
    // SHIFT+up in three pieces, then a lone ESC that only flush() completes.
    d.feed("\x1b", out);
    EXPECT_TRUE(d.pending());
    d.feed("[1;", out);
    // The parameters gathered over three reads, "1;2" and then 'A', finish the first key. The ESC
    // behind it may open another sequence, so it is held and out has one entry, not two.
    d.feed("2A\x1b", out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], (Pc98Key{0x3A00, shift_bit_shift}));
    EXPECT_TRUE(d.pending());
    d.flush(out);
    EXPECT_FALSE(d.pending());
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1], (Pc98Key{0x001B, 0}));

    // Several keys in one read, an Alt sequence among them, UTF-8 skipped whole.
    out.clear();
    // The literal is split before "b" because b is a hex digit and would otherwise be read as part
    // of the \x82 escape.
    d.feed("a\x1b\x1b[B\xe3\x81\x82" "b", out);
    d.flush(out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].key_data, 0x1D61);
    EXPECT_EQ(out[1], (Pc98Key{0x3D00, shift_bit_grph}));
    EXPECT_EQ(out[2].key_data, 0x2D62);
}

// Bytes that read either as ESC then a key or as an Alt key are ESC then the
// key: ESC stops what the key would start (Return a scan, Y an overwrite).
TEST(TerminalKeys, EscapeThenKeyWhereAltWouldAct)
{
    const Pc98Key esc{0x001B, 0};
    const Pc98Key ret{0x1C0D, 0};
    struct Case {
        const char* bytes;
        std::vector<Pc98Key> keys;
    };
    // In "\x1b\x1b\x1b[A" only the last two ESCs belong to the arrow, as its Alt prefix; the first
    // is a key of its own. In "\x1b\x1b[\r" the sequence never completes, and the two ESCs yield a
    // single ESC before Return.
    const Case cases[] = {
        {"\x1b\r", {esc, ret}},
        {"\x1b\n", {esc, ret}},
        {"\x1by", {esc, {0x1579, 0}}},
        {"\x1bY", {esc, {0x1559, shift_bit_shift}}},
        {"\x1b\t", {esc, {0x0F09, 0}}},
        {"\x1b\x1b", {esc, esc}},
        {"\x1b\x1b\r", {esc, esc, ret}},
        {"\x1b\x1b\x1b[A", {esc, {0x3A00, shift_bit_grph}}},
        // A sequence broken off by Return: ESC, some characters, then Return.
        {"\x1b[1\r", {esc, ret}},
        {"\x1b\x1b[\r", {esc, ret}},
        // The lines a cooked terminal hands over at once.
        {"\x1b[C\x1b[C\x1b\n", {{0x3C00, 0}, {0x3C00, 0}, esc, ret}},
    };
    // Whole lists are compared, so order counts and a lost or additional key fails the case.
    for (const Case& c : cases)
        EXPECT_EQ(decode(c.bytes), c.keys) << testing::PrintToString(std::string(c.bytes));
}

#ifdef HAVE_SDL_KEYCODES
TEST(SdlKeys, KeyDownEvents)
{
    struct Case {
        // SDL codes for keys without a character, such as the arrows, have bit 30 set, so 16 bits
        // would not hold them.
        int32_t sym;
        uint16_t mod;
        uint16_t key_data;
        uint8_t shift;
    };
    // Left and right modifiers report the same bit: SHIFT 0x01, CAPS 0x02, Alt 0x08, CTRL 0x10.
    // CTRL with a letter gives the control code, 0x03 for c, as key_for_control does.
    const Case cases[] = {
        {SDLK_UP, 0, 0x3A00, 0},
        {SDLK_UP, KMOD_LSHIFT, 0x3A00, 0x01},
        {SDLK_DOWN, KMOD_RCTRL, 0x3D00, 0x10},
        {SDLK_LEFT, KMOD_LSHIFT | KMOD_LCTRL, 0x3B00, 0x11},
        {SDLK_RIGHT, KMOD_LALT, 0x3C00, 0x08},
        {SDLK_PAGEDOWN, 0, 0x3600, 0},
        {SDLK_PAGEUP, KMOD_CTRL, 0x3700, 0x10},
        {SDLK_INSERT, 0, 0x3800, 0},
        {SDLK_DELETE, 0, 0x3900, 0},
        {SDLK_HOME, 0, 0x3E00, 0},
        {SDLK_END, 0, 0x3F00, 0},
        {SDLK_F1, 0, 0x3F00, 0},
        {SDLK_TAB, 0, 0x0F09, 0},
        {SDLK_RETURN, 0, 0x1C0D, 0},
        {SDLK_KP_ENTER, 0, 0x1C0D, 0},
        {SDLK_ESCAPE, 0, 0x001B, 0},
        {SDLK_BACKSPACE, 0, 0x0E08, 0},
        {SDLK_UP, KMOD_CAPS, 0x3A00, 0x02},
        {SDLK_c, KMOD_LCTRL, 0x2B03, 0x10},
    };
    for (const Case& c : cases) {
        auto k = key_from_sdl_keydown(c.sym, c.mod);
        ASSERT_TRUE(k) << c.sym;
        EXPECT_EQ(k->key_data, c.key_data) << c.sym;
        EXPECT_EQ(k->shift, c.shift) << c.sym;
    }
    // Printable keys without CTRL arrive as text; keys the PC-98 lacks give nothing.
    EXPECT_FALSE(key_from_sdl_keydown(SDLK_a, 0));
    // SHIFT alone does not make a letter a key here. Its text event brings the capital, and
    // answering both events would enter it twice.
    EXPECT_FALSE(key_from_sdl_keydown(SDLK_a, KMOD_SHIFT));
    EXPECT_FALSE(key_from_sdl_keydown(SDLK_F12, 0));
    EXPECT_FALSE(key_from_sdl_keydown(SDLK_LSHIFT, KMOD_LSHIFT));
}

TEST(SdlKeys, TextEvents)
{
    // The two bytes of the accented letter match no key and are passed over, which leaves three
    // keys.
    auto keys = keys_from_sdl_text("Y+y\xc3\xa9", KMOD_LSHIFT);
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0], (Pc98Key{0x1559, shift_bit_shift}));
    EXPECT_EQ(keys[1], (Pc98Key{0x262B, shift_bit_shift}));
    // The layout decides SHIFT for a character: a held SHIFT that typed no capital is not reported.
    EXPECT_EQ(keys[2], (Pc98Key{0x1579, 0}));
    // Unlike SHIFT, a held Alt cannot be told from the character, so it is taken from the modifier
    // state and added as 0x08.
    auto grph = keys_from_sdl_text("n", KMOD_LALT);
    ASSERT_EQ(grph.size(), 1u);
    EXPECT_EQ(grph[0], (Pc98Key{0x2E6E, shift_bit_grph}));
}
#endif

} // namespace
} // namespace vantu::frontends
