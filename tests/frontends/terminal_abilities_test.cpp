// The terminal's abilities read from the system's terminfo entries, and the
// terminal keys decoded with an entry's own sequences.
#include "frontends/terminal_abilities.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantu::frontends {
namespace {

// The key an entry gives for a sequence; nullopt when it has none.
std::optional<Pc98Key> entry_key(const TerminalAbilities& a, const std::string& sequence)
{
    for (const EntryKey& k : a.keys)
        if (k.sequence == sequence)
            return k.key;
    return std::nullopt;
}

TEST(TerminalAbilities, FromTheEntryOfTerm)
{
    struct Case {
        const char* term;
        const char* colorterm;
        bool draws;          // cursor addressing
        bool alternate;      // an alternate screen
        ColourDepth colours; // what the picture is drawn in
    };
    const Case cases[] = {
        {"dumb", nullptr, false, false, ColourDepth::None},
        {"vt100", nullptr, true, false, ColourDepth::None},
        {"linux", nullptr, true, false, ColourDepth::Eight},
        {"rxvt", nullptr, true, true, ColourDepth::Eight},
        {"xterm-256color", nullptr, true, true, ColourDepth::Palette},
        {"xterm-256color", "truecolor", true, true, ColourDepth::Direct},
        {"vt100", "24bit", true, false, ColourDepth::Direct},
        {"tmux-256color", "", true, true, ColourDepth::Palette},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.term) + " " + (c.colorterm ? c.colorterm : "-"));
        std::string why;
        const TerminalAbilities a = read_terminal_abilities(c.term, c.colorterm, why);
        EXPECT_EQ(a.can_draw(), c.draws);
        EXPECT_EQ(why.empty(), c.draws) << why;
        EXPECT_EQ(!a.enter_screen.empty(), c.alternate);
        EXPECT_EQ(a.colours, c.colours);
        // Padding of old terminals ("$<5>") is never written.
        EXPECT_EQ(a.move(3, 7).find("$<"), std::string::npos);
    }
    std::string why;
    EXPECT_FALSE(read_terminal_abilities(nullptr, nullptr, why).can_draw());
    EXPECT_EQ(why, "TERM is not set");
    EXPECT_FALSE(read_terminal_abilities("no-such-terminal", nullptr, why).can_draw());
    EXPECT_EQ(why, "no terminfo entry for TERM=no-such-terminal");
    EXPECT_EQ(read_terminal_abilities("dumb", nullptr, why).move(0, 0), "");
    EXPECT_EQ(why, "the terminal TERM=dumb has no cursor addressing");
    // The entry's own addressing: the VT52's ESC Y row column.
    EXPECT_EQ(read_terminal_abilities("vt52", nullptr, why).move(2, 5), "\x1bY\x22\x25");
    EXPECT_EQ(read_terminal_abilities("xterm-256color", nullptr, why).move(2, 5), "\x1b[3;6H");
}

TEST(TerminalAbilities, KeysOfTheEntry)
{
    std::string why;
    const TerminalAbilities linux_console = read_terminal_abilities("linux", nullptr, why);
    EXPECT_EQ(entry_key(linux_console, "\x1b[[A"), (Pc98Key{0x3F00, 0}));   // F1: HELP
    EXPECT_EQ(entry_key(linux_console, "\x1b[[C"), no_key);                 // F3: one key, none of the PC-98's
    EXPECT_EQ(entry_key(linux_console, "\x1b[4~"), (Pc98Key{0x3F00, 0}));   // End: HELP
    const TerminalAbilities rxvt = read_terminal_abilities("rxvt", nullptr, why);
    EXPECT_EQ(entry_key(rxvt, "\x1b[a"), (Pc98Key{0x3A00, shift_bit_shift})); // Shift+Up
    EXPECT_EQ(entry_key(rxvt, "\x1b[d"), (Pc98Key{0x3B00, shift_bit_shift})); // Shift+Left
    EXPECT_EQ(entry_key(rxvt, "\x1bOa"), (Pc98Key{0x3A00, shift_bit_ctrl}));  // Ctrl+Up
    EXPECT_EQ(entry_key(rxvt, "\x1bOc"), (Pc98Key{0x3C00, shift_bit_ctrl}));  // Ctrl+Right
}

std::vector<Pc98Key> decode_with(const TerminalAbilities& a, std::string_view bytes, bool split)
{
    TerminalKeyDecoder d;
    d.set_entry_keys(a.keys);
    std::vector<Pc98Key> out;
    if (split)
        for (char c : bytes)
            d.feed(std::string_view(&c, 1), out);
    else
        d.feed(bytes, out);
    d.flush(out);
    return out;
}

TEST(TerminalAbilities, EntryKeysDecodeBeforeTheXtermForms)
{
    std::string why;
    const TerminalAbilities linux_console = read_terminal_abilities("linux", nullptr, why);
    const TerminalAbilities rxvt = read_terminal_abilities("rxvt", nullptr, why);
    const Pc98Key help{0x3F00, 0}, up{0x3A00, 0}, esc{0x001B, 0}, a_key{0x1D61, 0};
    struct Case {
        const TerminalAbilities* entry;
        const char* bytes;
        std::vector<Pc98Key> keys;
    };
    const Case cases[] = {
        // F1 to F5 of the Linux console: HELP, then keys that give nothing
        // (never their last letter typed).
        {&linux_console, "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", {help}},
        // The xterm forms the entry does not have still work beside it.
        {&linux_console, "\x1b[A\x1b[1;2A", {up, {0x3A00, shift_bit_shift}}},
        // A lone ESC, ESC then a character, ESC ESC before a sequence (Alt).
        {&linux_console, "\x1b", {esc}},
        {&linux_console, "\x1b" "a", {esc, a_key}},
        {&rxvt, "\x1b\x1b[A", {{0x3A00, shift_bit_grph}}},
        // rxvt's Shift and Ctrl arrows.
        {&rxvt, "\x1b[a\x1b[b\x1bOa\x1bOd",
         {{0x3A00, shift_bit_shift}, {0x3D00, shift_bit_shift}, {0x3A00, shift_bit_ctrl}, {0x3B00, shift_bit_ctrl}}},
    };
    for (const Case& c : cases)
        for (bool split : {false, true})
            EXPECT_EQ(decode_with(*c.entry, c.bytes, split), c.keys)
                << ::testing::PrintToString(std::string(c.bytes)) << (split ? " byte by byte" : "");
}

} // namespace
} // namespace vantu::frontends
