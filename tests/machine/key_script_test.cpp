// Parsing the key script: every kind of word, and the words it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/key_script.h"

namespace vantu::machine {
namespace {

// Leaves kind at its default, so a ScriptWord is a key press unless a kind is set.
ScriptWord key(uint16_t data, uint8_t shift = 0)
{
    ScriptWord w;
    w.key_data = data;
    w.shift = shift;
    return w;
}

// polls is 32 bits wide, which sets the largest WAIT the script accepts.
ScriptWord wait(uint32_t polls)
{
    ScriptWord w;
    w.kind = ScriptWord::Kind::Wait;
    w.polls = polls;
    return w;
}

ScriptWord shot(std::string path)
{
    ScriptWord w;
    w.kind = ScriptWord::Kind::Shot;
    w.path = std::move(path);
    return w;
}

ScriptWord until(std::string text)
{
    ScriptWord w;
    w.kind = ScriptWord::Kind::Until;
    w.text = std::move(text);
    return w;
}

TEST(KeyScript, EveryKindOfWord)
{
    struct Case {
        std::string word;     // as written in VANTU_KEYS
        ScriptWord expected;  // what it becomes
    };
    // The low byte is the character and the high byte belongs to the key: y and Y share 0x15. Keys
    // without a character have a low byte of 0. SHIFT is 0x01, GRPH 0x08 and CTRL 0x10, and they
    // add up: all three give 0x19. Y, ! and + bring SHIFT without its being written. CTRL turns c
    // into 0x03 but leaves 1 as it is. In "SHIFT++" the second plus is the key.
    const Case cases[] = {
        {"ESC", key(0x001B)},
        {"RET", key(0x1C0D)},
        {"TAB", key(0x0F09)},
        {"SPACE", key(0x3420)},
        {"BS", key(0x0E08)},
        {"UP", key(0x3A00)},
        {"DOWN", key(0x3D00)},
        {"LEFT", key(0x3B00)},
        {"RIGHT", key(0x3C00)},
        {"ROLLUP", key(0x3600)},
        {"ROLLDOWN", key(0x3700)},
        {"INS", key(0x3800)},
        {"DEL", key(0x3900)},
        {"HOME", key(0x3E00)},
        {"HELP", key(0x3F00)},
        {"y", key(0x1579)},
        {"Y", key(0x1559, 0x01)},
        {"n", key(0x2E6E)},
        {"1", key(0x0131)},
        {"!", key(0x0121, 0x01)},
        {"+", key(0x262B, 0x01)},
        {"_", key(0x335F)},
        {"@", key(0x1A40)},
        {"\\", key(0x0D5C)},
        {"SHIFT+UP", key(0x3A00, 0x01)},
        {"CTRL+UP", key(0x3A00, 0x10)},
        {"GRPH+LEFT", key(0x3B00, 0x08)},
        {"CTRL+SHIFT+UP", key(0x3A00, 0x11)},
        {"SHIFT+CTRL+GRPH+ROLLUP", key(0x3600, 0x19)},
        {"CTRL+c", key(0x2B03, 0x10)},
        {"CTRL+1", key(0x0131, 0x10)},
        {"SHIFT++", key(0x262B, 0x01)},
        {"WAIT:0", wait(0)},
        {"WAIT:642", wait(642)},
        {"WAIT:4294967295", wait(4294967295u)},
        {"SHOT:/tmp/a.png RET", shot("/tmp/a.png")}, // a blank ends the word
        {"SHOT:shots/frame.png", shot("shots/frame.png")},
        {"UNTIL:解像度 RET", until("解像度")},
        {"UNTIL:UNTIL:", until("UNTIL:")},
        {"UNTIL:\x89\xF0", until("\x89\xF0")}, // bytes as they come (Shift-JIS here)
    };
    for (const Case& c : cases) {
        std::string bad;
        auto script = parse_key_script(c.word, &bad);
        ASSERT_TRUE(script) << c.word << " refused as " << bad;
        // At least one, not exactly one: some cases add a RET to show where the word ends, and
        // only the first word is compared.
        ASSERT_GE(script->size(), 1u) << c.word;
        EXPECT_EQ((*script)[0], c.expected) << c.word;
    }
}

TEST(KeyScript, WordsAreTakenInOrderAcrossBlanks)
{
    // Tabs and line feeds separate words as spaces do, and blanks at either end add no word. The
    // second argument may be null when the refused word is not wanted.
    auto script = parse_key_script("  WAIT:642\tUP\n SHIFT+RIGHT  RET ", nullptr);
    ASSERT_TRUE(script);
    EXPECT_EQ(*script, (std::vector<ScriptWord>{wait(642), key(0x3A00), key(0x3C00, 0x01), key(0x1C0D)}));
    auto empty = parse_key_script("   ", nullptr);
    // A blank script is valid and gives an empty list, unlike a refused one, which gives no list.
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST(KeyScript, RefusesWhatItDoesNotKnowAndNamesTheWord)
{
    // Names must match in upper case, and a modifier needs a key after it. WAIT takes digits only,
    // without a sign, up to 4294967295; one more is refused, not wrapped to 0. SHOT and UNTIL need
    // something after the colon.
    const char* bad_words[] = {
        "esc", "Ret", "SHIFT+", "CTRL+", "SHIFT+FOO", "SHIFT-UP", "ab", "UPP", "WAIT:", "WAIT:x", "WAIT:-1",
        "WAIT:+5", "WAIT:12a", "WAIT:4294967296", "SHOT:", "UNTIL:", "UNTIL", "until:x", "\xC3\xA9", "\x7F", "F1",
    };
    for (const char* word : bad_words) {
        std::string bad;
        // The good words on both sides do not save the script: one bad word refuses all of it, and
        // that word alone is reported, without its neighbours.
        EXPECT_FALSE(parse_key_script(std::string("RET ") + word + " ESC", &bad)) << word;
        EXPECT_EQ(bad, word);
    }
}

} // namespace
} // namespace vantu::machine
