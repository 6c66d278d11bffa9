// The PC-98 JIS keyboard layout: which key types each printable ASCII
// character, and the scan codes of the keys that have names.
#pragma once

#include <cstdint>
#include <optional>

namespace vantu::machine {

// Bits of the keyboard BIOS shift state.
inline constexpr uint8_t shift_shift = 0x01; // SHIFT
inline constexpr uint8_t shift_caps = 0x02;  // CAPS lock
inline constexpr uint8_t shift_kana = 0x04;  // KANA lock
inline constexpr uint8_t shift_grph = 0x08;  // GRPH
inline constexpr uint8_t shift_ctrl = 0x10;  // CTRL

// One key as the keyboard BIOS delivers it.
struct KeyStroke {
    uint16_t key_data = 0; // scan code high byte, character code low byte
    uint8_t shift = 0;     // shift state that comes with it
    bool operator==(const KeyStroke&) const = default;
};

// The key that types the printable ASCII character c (0x21..0x7E) on the
// JIS layout, with SHIFT for capitals and shifted symbols; nullopt for any
// other byte.
std::optional<KeyStroke> key_for_character(char c);

// The control character CTRL gives with the key of c: c & 0x1F for letters
// and @ [ \ ] ^ _, nullopt for the other characters.
std::optional<uint8_t> control_character(char c);

} // namespace vantu::machine
