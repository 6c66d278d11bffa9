// The PC-98 JIS keyboard layout.
#include "machine/jis_layout.h"

#include <array>

namespace vantu::machine {

namespace {

// One symbol of the layout: its key and whether SHIFT types it.
struct SymbolKey {
    char character; // the ASCII character typed
    uint8_t scan;   // the key's scan code
    bool shifted;   // typed with SHIFT held
};

// Holds the 42 printable ASCII characters that are neither letters nor the space, each once, so
// the order of entries does not matter. A character missing here cannot be typed by a key script.
constexpr std::array<SymbolKey, 42> SYMBOL_KEYS{{
    {'1', 0x01, false}, {'!', 0x01, true},  {'2', 0x02, false}, {'"', 0x02, true},
    {'3', 0x03, false}, {'#', 0x03, true},  {'4', 0x04, false}, {'$', 0x04, true},
    {'5', 0x05, false}, {'%', 0x05, true},  {'6', 0x06, false}, {'&', 0x06, true},
    {'7', 0x07, false}, {'\'', 0x07, true}, {'8', 0x08, false}, {'(', 0x08, true},
    {'9', 0x09, false}, {')', 0x09, true},  {'0', 0x0A, false}, {'-', 0x0B, false},
    {'=', 0x0B, true},  {'^', 0x0C, false}, {'`', 0x0C, true},  {'\\', 0x0D, false},
    {'|', 0x0D, true},  {'@', 0x1A, false}, {'~', 0x1A, true},  {'[', 0x1B, false},
    {'{', 0x1B, true},  {';', 0x26, false}, {'+', 0x26, true},  {':', 0x27, false},
    {'*', 0x27, true},  {']', 0x28, false}, {'}', 0x28, true},  {',', 0x30, false},
    {'<', 0x30, true},  {'.', 0x31, false}, {'>', 0x31, true},  {'/', 0x32, false},
    {'?', 0x32, true},  {'_', 0x33, false},
}};

// Scan codes of the letter keys a..z.
constexpr std::array<uint8_t, 26> LETTER_SCAN{{
    0x1D, 0x2D, 0x2B, 0x1F, 0x12, 0x20, 0x21, 0x22, 0x17, 0x23, 0x24, 0x25, 0x2F, // a..m
    0x2E, 0x18, 0x19, 0x10, 0x13, 0x1E, 0x14, 0x16, 0x2C, 0x11, 0x2A, 0x15, 0x29, // n..z
}};

// The cast to uint8_t keeps a negative char from spreading its sign bits over the scan code. 'A'
// gives key data 0x1D41 with the SHIFT bit, 'a' gives 0x1D61 without it.
KeyStroke stroke(uint8_t scan, char c, bool shifted)
{
    return {static_cast<uint16_t>(scan << 8 | static_cast<uint8_t>(c)), shifted ? shift_shift : uint8_t{0}};
}

} // namespace

std::optional<KeyStroke> key_for_character(char c)
{
    if (c >= 'a' && c <= 'z')
        return stroke(LETTER_SCAN[static_cast<std::size_t>(c - 'a')], c, false);
    if (c >= 'A' && c <= 'Z')
        return stroke(LETTER_SCAN[static_cast<std::size_t>(c - 'A')], c, true);
    for (const SymbolKey& k : SYMBOL_KEYS)
        if (k.character == c)
            return stroke(k.scan, c, k.shifted);
    // The space ends up here too; a key script types it by the name SPACE.
    return std::nullopt;
}

std::optional<uint8_t> control_character(char c)
{
    // The range '@' to '_' takes in the capitals, so 'a' and 'A' both give 0x01 and '[' gives
    // 0x1B. '@' gives 0x00, a real result that callers must tell apart from nullopt.
    if ((c >= 'a' && c <= 'z') || (c >= '@' && c <= '_'))
        return static_cast<uint8_t>(c & 0x1F);
    return std::nullopt;
}

} // namespace vantu::machine
