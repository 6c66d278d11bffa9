// The key script (VANTU_KEYS).
#include "machine/key_script.h"

#include <array>
#include <charconv>

#include "machine/jis_layout.h"

namespace vantu::machine {

namespace {

// Turns key script text into a list of words the keyboard can play back. The script is split at
// blanks, and each piece is tried as WAIT, SHOT or UNTIL before it is read as a key with optional
// modifiers. Keys come from the table of names first, then from the JIS layout. One bad word
// rejects the whole script.
struct NamedKey {
    std::string_view name; // the word
    uint16_t key_data;     // scan code high byte, character code low byte
};

constexpr std::array<NamedKey, 15> NAMED_KEYS{{
    {"ESC", 0x001B},    {"RET", 0x1C0D},      {"TAB", 0x0F09}, {"SPACE", 0x3420}, {"BS", 0x0E08},
    {"UP", 0x3A00},     {"DOWN", 0x3D00},     {"LEFT", 0x3B00}, {"RIGHT", 0x3C00},
    {"ROLLUP", 0x3600}, {"ROLLDOWN", 0x3700}, {"INS", 0x3800}, {"DEL", 0x3900},  {"HOME", 0x3E00},
    {"HELP", 0x3F00},
}};

struct Modifier {
    std::string_view prefix; // the word's beginning
    uint8_t bit;             // its shift-state bit
};

constexpr std::array<Modifier, 3> MODIFIERS{{{"SHIFT+", shift_shift}, {"CTRL+", shift_ctrl}, {"GRPH+", shift_grph}}};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::optional<ScriptWord> parse_key(std::string_view word)
{
    uint8_t modifiers = 0;
    // Repeats until a pass strips nothing, so modifiers may stand in any order: CTRL+SHIFT+UP
    // loses CTRL+ in the first pass and SHIFT+ in the second, leaving UP with bits 0x11.
    for (bool found = true; found;) {
        found = false;
        for (const Modifier& m : MODIFIERS)
            if (word.size() > m.prefix.size() && word.substr(0, m.prefix.size()) == m.prefix) {
                modifiers |= m.bit;
                word.remove_prefix(m.prefix.size());
                found = true;
            }
    }
    ScriptWord w;
    // Named keys return here with their key data unchanged by modifiers: CTRL+RET is still 0x1C0D,
    // with the CTRL bit in the shift state.
    for (const NamedKey& k : NAMED_KEYS)
        if (word == k.name) {
            w.key_data = k.key_data;
            w.shift = modifiers;
            return w;
        }
    if (word.size() != 1)
        return std::nullopt;
    const std::optional<KeyStroke> key = key_for_character(word[0]);
    if (!key)
        return std::nullopt;
    w.key_data = key->key_data;
    w.shift = static_cast<uint8_t>(key->shift | modifiers);
    // Only the character byte is replaced. CTRL+C turns 0x2B43 into 0x2B03, while CTRL+1 has no
    // control character and stays 0x0131.
    if (modifiers & shift_ctrl)
        if (std::optional<uint8_t> control = control_character(word[0]))
            w.key_data = static_cast<uint16_t>((w.key_data & 0xFF00) | *control);
    return w;
}

std::optional<ScriptWord> parse_word(std::string_view word)
{
    constexpr std::string_view WAIT = "WAIT:";
    constexpr std::string_view SHOT = "SHOT:";
    constexpr std::string_view UNTIL = "UNTIL:";
    // A bare "WAIT:" fails the length test, falls through to parse_key() and is refused there, as
    // are bare "SHOT:" and "UNTIL:".
    if (word.substr(0, WAIT.size()) == WAIT && word.size() > WAIT.size()) {
        std::string_view digits = word.substr(WAIT.size());
        ScriptWord w;
        w.kind = ScriptWord::Kind::Wait;
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), w.polls);
        // Digits must fill the rest of the word and fit 32 bits, so WAIT:5x is refused.
        if (error != std::errc() || end != digits.data() + digits.size())
            return std::nullopt;
        return w;
    }
    if (word.substr(0, SHOT.size()) == SHOT && word.size() > SHOT.size()) {
        ScriptWord w;
        w.kind = ScriptWord::Kind::Shot;
        w.path = std::string(word.substr(SHOT.size()));
        return w;
    }
    if (word.substr(0, UNTIL.size()) == UNTIL && word.size() > UNTIL.size()) {
        ScriptWord w;
        w.kind = ScriptWord::Kind::Until;
        w.text = std::string(word.substr(UNTIL.size()));
        return w;
    }
    return parse_key(word);
}

} // namespace

std::optional<std::vector<ScriptWord>> parse_key_script(std::string_view script, std::string* bad_word)
{
    std::vector<ScriptWord> words;
    std::size_t i = 0;
    while (i < script.size()) {
        if (is_blank(script[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < script.size() && !is_blank(script[end]))
            ++end;
        std::string_view word = script.substr(i, end - i);
        std::optional<ScriptWord> w = parse_word(word);
        if (!w) {
            // The words parsed so far are dropped; the caller gets the offending word whole, with
            // its modifiers or prefix.
            if (bad_word)
                *bad_word = std::string(word);
            return std::nullopt;
        }
        words.push_back(std::move(*w));
        i = end;
    }
    return words;
}

} // namespace vantu::machine
