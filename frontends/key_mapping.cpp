// How the keys of a modern keyboard become PC-98 keys: the tables and the
// terminal sequence decoder.
#include "frontends/key_mapping.h"

#include <array>
#include <charconv>

#if __has_include(<SDL2/SDL_keycode.h>)
#include <SDL2/SDL_keycode.h>
#define VANTU_SDL_KEYCODES 1
#endif

namespace vantu::frontends {

namespace {

// Scan codes of the named keys and of the keys the decoders need by name.
constexpr uint8_t scan_esc = 0x00;
constexpr uint8_t scan_bs = 0x0E;
constexpr uint8_t scan_tab = 0x0F;
constexpr uint8_t scan_return = 0x1C;
constexpr uint8_t scan_space = 0x34;

constexpr uint16_t key(uint8_t scan, uint8_t character)
{
    return static_cast<uint16_t>(scan << 8 | character);
}

// One printable character of the JIS layout: its key and whether SHIFT types it.
struct CharacterKey {
    char character; // the ASCII character typed
    uint8_t scan;   // the key's scan code
    bool shifted;   // typed with SHIFT held
};

// The PC-98 JIS layout, row by row. Letters are added below (lower case
// unshifted, capitals shifted).
constexpr std::array<CharacterKey, 42> symbol_keys{{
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

// Scan codes of the letters a..z on the JIS layout.
constexpr std::array<uint8_t, 26> letter_scan{{
    0x1D, 0x2D, 0x2B, 0x1F, 0x12, 0x20, 0x21, 0x22, 0x17, 0x23, 0x24, 0x25, 0x2F, // a..m
    0x2E, 0x18, 0x19, 0x10, 0x13, 0x1E, 0x14, 0x16, 0x2C, 0x11, 0x2A, 0x15, 0x29, // n..z
}};

// The scan code of the key that carries c (either case for letters), or -1.
int scan_of(char c, bool& shifted)
{
    if (c >= 'a' && c <= 'z') {
        shifted = false;
        return letter_scan[static_cast<std::size_t>(c - 'a')];
    }
    if (c >= 'A' && c <= 'Z') {
        shifted = true;
        return letter_scan[static_cast<std::size_t>(c - 'A')];
    }
    for (const CharacterKey& k : symbol_keys) {
        if (k.character == c) {
            shifted = k.shifted;
            return k.scan;
        }
    }
    return -1;
}

// The shift state of an xterm modifier parameter (1 + bits: 1 SHIFT, 2 Alt,
// 4 CTRL, 8 Meta).
uint8_t shift_bits_from_xterm(int modifier)
{
    if (modifier < 2)
        return 0;
    const int bits = modifier - 1;
    uint8_t out = 0;
    if (bits & 1)
        out |= shift_bit_shift;
    if (bits & (2 | 8))
        out |= shift_bit_grph;
    if (bits & 4)
        out |= shift_bit_ctrl;
    return out;
}

Pc98Key named(NamedKey k, uint8_t shift_bits) { return {key_data_of(k), shift_bits}; }

} // namespace

uint16_t key_data_of(NamedKey k)
{
    switch (k) {
    case NamedKey::Esc: return key(scan_esc, 0x1B);
    case NamedKey::Return: return key(scan_return, 0x0D);
    case NamedKey::Tab: return key(scan_tab, 0x09);
    case NamedKey::Space: return key(scan_space, 0x20);
    case NamedKey::Backspace: return key(scan_bs, 0x08);
    case NamedKey::Up: return key(0x3A, 0);
    case NamedKey::Down: return key(0x3D, 0);
    case NamedKey::Left: return key(0x3B, 0);
    case NamedKey::Right: return key(0x3C, 0);
    case NamedKey::RollUp: return key(0x36, 0);
    case NamedKey::RollDown: return key(0x37, 0);
    case NamedKey::Ins: return key(0x38, 0);
    case NamedKey::Del: return key(0x39, 0);
    case NamedKey::HomeClr: return key(0x3E, 0);
    case NamedKey::Help: return key(0x3F, 0);
    }
    return 0;
}

std::optional<Pc98Key> key_for_character(char c)
{
    if (c == ' ')
        return named(NamedKey::Space, 0);
    bool shifted = false;
    const int scan = scan_of(c, shifted);
    if (scan < 0)
        return std::nullopt;
    return Pc98Key{key(static_cast<uint8_t>(scan), static_cast<uint8_t>(c)),
                   shifted ? shift_bit_shift : uint8_t{0}};
}

std::optional<Pc98Key> key_for_control(char c)
{
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool symbol = c == '@' || c == '[' || c == '\\' || c == ']' || c == '^' || c == '_';
    if (!letter && !symbol)
        return std::nullopt;
    bool shifted = false;
    const int scan = scan_of(c, shifted);
    return Pc98Key{key(static_cast<uint8_t>(scan), static_cast<uint8_t>(c & 0x1F)), shift_bit_ctrl};
}

// ---- SDL ------------------------------------------------------------------

#ifdef VANTU_SDL_KEYCODES

uint8_t shift_bits_from_sdl(uint16_t mod)
{
    uint8_t out = 0;
    if (mod & KMOD_SHIFT)
        out |= shift_bit_shift;
    if (mod & KMOD_CAPS)
        out |= shift_bit_caps;
    if (mod & KMOD_ALT)
        out |= shift_bit_grph;
    if (mod & KMOD_CTRL)
        out |= shift_bit_ctrl;
    return out;
}

std::optional<Pc98Key> key_from_sdl_keydown(int32_t sym, uint16_t mod)
{
    const uint8_t bits = shift_bits_from_sdl(mod);
    switch (sym) {
    case SDLK_ESCAPE: return named(NamedKey::Esc, bits);
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return named(NamedKey::Return, bits);
    case SDLK_TAB: return named(NamedKey::Tab, bits);
    case SDLK_BACKSPACE: return named(NamedKey::Backspace, bits);
    case SDLK_UP: return named(NamedKey::Up, bits);
    case SDLK_DOWN: return named(NamedKey::Down, bits);
    case SDLK_LEFT: return named(NamedKey::Left, bits);
    case SDLK_RIGHT: return named(NamedKey::Right, bits);
    case SDLK_PAGEDOWN: return named(NamedKey::RollUp, bits);
    case SDLK_PAGEUP: return named(NamedKey::RollDown, bits);
    case SDLK_INSERT: return named(NamedKey::Ins, bits);
    case SDLK_DELETE: return named(NamedKey::Del, bits);
    case SDLK_HOME: return named(NamedKey::HomeClr, bits);
    case SDLK_END:
    case SDLK_F1: return named(NamedKey::Help, bits);
    default: break;
    }
    // With CTRL held SDL sends no text: the key itself is the character.
    if ((bits & shift_bit_ctrl) && sym >= 0x20 && sym < 0x7F) {
        const char c = static_cast<char>(sym);
        if (auto k = key_for_control(c)) {
            k->shift_bits = bits;
            return k;
        }
        if (auto k = key_for_character(c)) {
            k->shift_bits = bits;
            return k;
        }
    }
    return std::nullopt;
}

#else

uint8_t shift_bits_from_sdl(uint16_t) { return 0; }
std::optional<Pc98Key> key_from_sdl_keydown(int32_t, uint16_t) { return std::nullopt; }

#endif

std::vector<Pc98Key> keys_from_sdl_text(std::string_view utf8, uint16_t mod)
{
    const uint8_t held = shift_bits_from_sdl(mod) & static_cast<uint8_t>(~shift_bit_shift);
    std::vector<Pc98Key> out;
    for (char c : utf8) {
        if (auto k = key_for_character(c)) {
            k->shift_bits |= held;
            out.push_back(*k);
        }
    }
    return out;
}

// ---- Terminal ---------------------------------------------------------------

void TerminalKeyDecoder::feed(std::string_view bytes, std::vector<Pc98Key>& out)
{
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        switch (m_state) {
        case State::Ground:
            ground_byte(b, 0, out);
            break;
        case State::Escape:
            if (b == '[') {
                m_state = State::Csi;
                m_params.clear();
            } else if (b == 'O') {
                m_state = State::Ss3;
            } else if (b == 0x1B) {
                // ESC ESC: the first was the ESC key; the second may start a sequence.
                out.push_back(named(NamedKey::Esc, 0));
            } else {
                m_state = State::Ground;
                ground_byte(b, shift_bit_grph, out);
            }
            break;
        case State::Csi:
            if (b >= 0x20 && b <= 0x3F) {
                // Longer parameter strings than any key uses are cut: the
                // sequence then decodes to nothing the table knows.
                if (m_params.size() < 32)
                    m_params.push_back(static_cast<char>(b));
            } else if (b >= 0x40 && b <= 0x7E) {
                m_state = State::Ground;
                finish_csi(b, out);
            } else {
                // A control byte breaks the sequence off; it is a key of its own.
                m_state = State::Ground;
                ground_byte(b, 0, out);
            }
            break;
        case State::Ss3:
            m_state = State::Ground;
            switch (b) {
            case 'A': out.push_back(named(NamedKey::Up, 0)); break;
            case 'B': out.push_back(named(NamedKey::Down, 0)); break;
            case 'C': out.push_back(named(NamedKey::Right, 0)); break;
            case 'D': out.push_back(named(NamedKey::Left, 0)); break;
            case 'H': out.push_back(named(NamedKey::HomeClr, 0)); break;
            case 'F':
            case 'P': out.push_back(named(NamedKey::Help, 0)); break;
            case 'M': out.push_back(named(NamedKey::Return, 0)); break;
            default: break;
            }
            break;
        case State::Utf8:
            if ((b & 0xC0) == 0x80) {
                if (--m_utf8_left == 0)
                    m_state = State::Ground;
            } else {
                m_state = State::Ground;
                ground_byte(b, 0, out);
            }
            break;
        }
    }
}

void TerminalKeyDecoder::flush(std::vector<Pc98Key>& out)
{
    if (m_state == State::Escape)
        out.push_back(named(NamedKey::Esc, 0));
    m_state = State::Ground;
    m_params.clear();
}

void TerminalKeyDecoder::ground_byte(unsigned char b, uint8_t extra, std::vector<Pc98Key>& out)
{
    if (b == 0x1B) {
        m_state = State::Escape;
        return;
    }
    if (b == '\r' || b == '\n') {
        out.push_back(named(NamedKey::Return, extra));
        return;
    }
    if (b == '\t') {
        out.push_back(named(NamedKey::Tab, extra));
        return;
    }
    if (b == 0x7F || b == 0x08) {
        out.push_back(named(NamedKey::Backspace, extra));
        return;
    }
    if (b < 0x20) {
        if (auto k = key_for_control(static_cast<char>(b + 0x40))) {
            k->shift_bits |= extra;
            out.push_back(*k);
        }
        return;
    }
    if (b < 0x7F) {
        if (auto k = key_for_character(static_cast<char>(b))) {
            k->shift_bits |= extra;
            out.push_back(*k);
        }
        return;
    }
    // Characters beyond ASCII have no PC-98 key here: skip the whole character.
    int continuation = 0;
    if ((b & 0xE0) == 0xC0)
        continuation = 1;
    else if ((b & 0xF0) == 0xE0)
        continuation = 2;
    else if ((b & 0xF8) == 0xF0)
        continuation = 3;
    if (continuation > 0) {
        m_utf8_left = continuation;
        m_state = State::Utf8;
    }
}

void TerminalKeyDecoder::finish_csi(unsigned char final_byte, std::vector<Pc98Key>& out)
{
    // Private sequences (mouse reports, replies to queries) are no keys.
    if (!m_params.empty() && (m_params[0] == '<' || m_params[0] == '=' || m_params[0] == '>' ||
                              m_params[0] == '?'))
        return;
    // Parameters: numbers separated by ';' (an empty one is its default).
    std::array<int, 4> p{0, 0, 0, 0};
    std::size_t count = 0;
    std::string_view rest = m_params;
    for (;;) {
        if (count == p.size())
            return; // more parameters than any key sends
        const std::size_t semi = rest.find(';');
        const std::string_view field = rest.substr(0, semi);
        int value = 0;
        if (!field.empty()) {
            auto [ptr, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
            if (ec != std::errc() || ptr != field.data() + field.size())
                return;
        }
        p[count++] = value;
        if (semi == std::string_view::npos)
            break;
        rest.remove_prefix(semi + 1);
    }
    const uint8_t bits = shift_bits_from_xterm(count >= 2 ? p[1] : 1);
    switch (final_byte) {
    case 'A': out.push_back(named(NamedKey::Up, bits)); return;
    case 'B': out.push_back(named(NamedKey::Down, bits)); return;
    case 'C': out.push_back(named(NamedKey::Right, bits)); return;
    case 'D': out.push_back(named(NamedKey::Left, bits)); return;
    case 'H': out.push_back(named(NamedKey::HomeClr, bits)); return;
    case 'F':
    case 'P': out.push_back(named(NamedKey::Help, bits)); return;
    case 'Z': out.push_back(named(NamedKey::Tab, shift_bit_shift)); return;
    case '~':
        switch (p[0]) {
        case 1:
        case 7: out.push_back(named(NamedKey::HomeClr, bits)); return;
        case 2: out.push_back(named(NamedKey::Ins, bits)); return;
        case 3: out.push_back(named(NamedKey::Del, bits)); return;
        case 4:
        case 8:
        case 11: out.push_back(named(NamedKey::Help, bits)); return;
        case 5: out.push_back(named(NamedKey::RollDown, bits)); return;
        case 6: out.push_back(named(NamedKey::RollUp, bits)); return;
        default: return;
        }
    default: return;
    }
}

} // namespace vantu::frontends
