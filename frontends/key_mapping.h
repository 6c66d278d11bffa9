// How the keys of a modern keyboard become PC-98 keys.
//
// Both interactive front ends feed the virtual keyboard with PC-98 key data
// (scan code in the high byte, character code in the low byte) and the shift
// state the keyboard BIOS reports with it. The mapping follows the common PC-98
// emulators: arrows, Page Down = ROLL UP, Page Up = ROLL DOWN, Insert = INS,
// Delete = DEL, Home = HOME/CLR, End and F1 = HELP, Alt = GRPH, Tab, Return,
// Escape, and printable characters on the keys that type them on the JIS layout.
//
// The window reads SDL key events (key_from_sdl_keydown, keys_from_sdl_text,
// shift_bits_from_sdl); the terminal decodes the bytes the terminal sends
// (TerminalKeyDecoder).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/jis_layout.h"

namespace vantu::frontends {

// Bits of the keyboard BIOS shift state.
inline constexpr uint8_t shift_bit_shift = machine::shift_shift; // SHIFT
inline constexpr uint8_t shift_bit_caps = machine::shift_caps;   // CAPS lock
inline constexpr uint8_t shift_bit_kana = machine::shift_kana;   // KANA lock
inline constexpr uint8_t shift_bit_grph = machine::shift_grph;   // GRPH (Alt)
inline constexpr uint8_t shift_bit_ctrl = machine::shift_ctrl;   // CTRL

// One key press for the virtual keyboard: key data and the shift state that
// comes with it.
using Pc98Key = machine::KeyStroke;

// The PC-98 keys that have a name rather than a character.
enum class NamedKey {
    Esc,       // ESC      00 1B
    Return,    // Return   1C 0D
    Tab,       // TAB      0F 09
    Space,     // SPACE    34 20
    Backspace, // BS       0E 08
    Up,        // up       3A 00
    Down,      // down     3D 00
    Left,      // left     3B 00
    Right,     // right    3C 00
    RollUp,    // ROLL UP  36 00
    RollDown,  // ROLL DOWN 37 00
    Ins,       // INS      38 00
    Del,       // DEL      39 00
    HomeClr,   // HOME/CLR 3E 00
    Help,      // HELP     3F 00
};

// The key data of a named key.
uint16_t key_data_of(NamedKey key);

// The key that types the printable ASCII character c (0x20..0x7E) on the PC-98
// JIS layout (the space bar for 0x20), with shift_bit_shift set for capitals
// and shifted symbols. nullopt for any other byte.
std::optional<Pc98Key> key_for_character(char c);

// The key typed with CTRL held on the key of a letter or of @ [ \ ] ^ _: the
// key's scan code with the control character (character & 0x1F), shift state
// CTRL. nullopt when c is none of those.
std::optional<Pc98Key> key_for_control(char c);

// SDL (key codes and modifier masks of SDL2, as plain integers so that callers
// need no SDL header):
// The shift state for the modifier mask: SHIFT, CAPS, GRPH for Alt, CTRL.
uint8_t shift_bits_from_sdl(uint16_t sdl_modifiers);
// The key for a key-down event, with the shift state of the modifiers; nullopt
// for keys that reach the program as text (printable characters without CTRL,
// see keys_from_sdl_text) and for keys the PC-98 does not have.
std::optional<Pc98Key> key_from_sdl_keydown(int32_t sdl_keycode, uint16_t sdl_modifiers);
// The keys for a text-input event (UTF-8): one per printable ASCII character,
// with SHIFT as the character needs and GRPH/CTRL/CAPS as held. Characters
// without a PC-98 key are left out.
std::vector<Pc98Key> keys_from_sdl_text(std::string_view utf8, uint16_t sdl_modifiers);

// Decodes the bytes a terminal sends for its keys (xterm conventions, as tmux
// and the common terminals send them) into PC-98 keys.
//
// Cursor keys come as CSI A..D or SS3 A..D; with modifiers as CSI 1;m A, where
// m - 1 has bit 0 SHIFT, bit 1 Alt (GRPH), bit 2 CTRL. Home, End, Insert,
// Delete, Page Up/Down and F1 come in their CSI and SS3 forms (the tables in
// key_mapping.cpp). ESC ESC before a sequence is its key with Alt held (rxvt's
// Alt keys). A lone ESC is the ESC key, but only known once no further byte
// follows: the caller calls flush() after a short quiet time while pending()
// is true.
//
// Where bytes read either as the ESC key then another key, or as a key with
// Alt held (ESC then a character, a sequence broken off by a control byte),
// they are taken as the ESC key then the other: ESC stops what the other
// would start (Return starting a scan, Y overwriting a file).
// A key sequence of a terminal's terminfo entry and the PC-98 key it stands for.
struct EntryKey {
    std::string sequence; // the bytes the terminal sends, beginning with ESC
    Pc98Key key;          // the key with its shift state; key data 0: no key
};

// What a key of the entry gives that has no PC-98 key (F2 to F5): nothing,
// but its bytes are one key, not characters.
inline constexpr Pc98Key no_key{0, 0};

class TerminalKeyDecoder {
public:
    // The sequences of the terminal's own entry: matched before the xterm
    // forms, so a terminal's own keys (the Linux console's F1 "ESC [ [ A",
    // rxvt's Shift+Up "ESC [ a" and Ctrl+Up "ESC O a") mean what it means.
    void set_entry_keys(std::vector<EntryKey> keys) { m_entry_keys = std::move(keys); }

    // Decodes the bytes, appending every finished key to out. Bytes of a
    // sequence split across calls are kept for the next call.
    void feed(std::string_view bytes, std::vector<Pc98Key>& out);
    // True while bytes wait for the rest of a sequence (a lone ESC included).
    bool pending() const { return m_state != State::Ground || !m_entry_bytes.empty(); }
    // Ends a waiting sequence: a lone ESC becomes the ESC key; an unfinished
    // longer sequence is dropped.
    void flush(std::vector<Pc98Key>& out);

private:
    enum class State {
        Ground,  // between keys
        Escape,  // after ESC
        EscapeEscape, // after ESC ESC
        Csi,     // after ESC [
        Ss3,     // after ESC O
        Utf8,    // inside a multi-byte UTF-8 character (skipped)
    };
    void entry_byte(unsigned char b, std::vector<Pc98Key>& out);
    void decode_byte(unsigned char b, std::vector<Pc98Key>& out);
    void ground_byte(unsigned char b, std::vector<Pc98Key>& out);
    void escape_byte(unsigned char b, std::vector<Pc98Key>& out);
    void finish_csi(unsigned char final_byte, std::vector<Pc98Key>& out);

    State m_state = State::Ground; // where the decoder stands
    std::string m_params;          // parameter bytes of the CSI sequence so far
    uint8_t m_sequence_shift = 0;  // shift bits the sequence's prefix gives (GRPH after ESC ESC)
    int m_utf8_left = 0;           // continuation bytes still to skip
    std::vector<EntryKey> m_entry_keys; // the terminal entry's sequences
    std::string m_entry_bytes;     // bytes that begin one of them so far
};

} // namespace vantu::frontends
