// How the keys of a modern keyboard become PC-98 keys: the tables and the
// terminal sequence decoder.
#include "frontends/key_mapping.h"

#include <array>
#include <charconv>
#include <span>

#if __has_include(<SDL2/SDL_keycode.h>)
#include <SDL2/SDL_keycode.h>
// Set only where the SDL2 header is found; without it the two SDL functions further down become
// stubs that give no shift bits and no key, so callers build either way.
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

// Packs one key data word, scan code high and character low: key(0x1C, 0x0D) gives 0x1C0D. Keys
// that type no character carry 0 in the low byte.
constexpr uint16_t key(uint8_t scan, uint8_t character)
{
    return static_cast<uint16_t>(scan << 8 | character);
}

// The shift state of an xterm modifier parameter (1 + bits: 1 SHIFT, 2 Alt,
// 4 CTRL, 8 Meta).
uint8_t shift_bits_from_xterm(int modifier)
{
    // An empty parameter arrives here as 0; without this test 0 - 1 = -1 would have every bit set
    // and report all modifiers as held.
    if (modifier < 2)
        return 0;
    // Modifier 6, for example, gives 5 = 1 + 4, which is SHIFT with CTRL.
    const int bits = modifier - 1;
    uint8_t out = 0;
    if (bits & 1)
        out |= shift_bit_shift;
    // Alt and Meta share the one GRPH key.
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
    // Reached only by a value that is no enumerator. The switch has no default, so compilers that
    // check enum switches can point out a name added without a case.
    return 0;
}

std::optional<Pc98Key> key_for_character(char c)
{
    // The space bar is answered from the named keys, without SHIFT, before the JIS layout is
    // asked.
    if (c == ' ')
        return named(NamedKey::Space, 0);
    return machine::key_for_character(c);
}

std::optional<Pc98Key> key_for_control(char c)
{
    // Two lookups are joined: one gives the control character, the other the key that carries it.
    // Both must succeed.
    const auto code = machine::control_character(c);
    const auto k = machine::key_for_character(c);
    if (!code || !k)
        return std::nullopt;
    // The scan code stays and the low byte is replaced: 'C' (0x43) keeps its key and gets
    // character 0x03. A SHIFT that the layout lookup set for a capital is dropped, so the result
    // carries CTRL alone.
    return Pc98Key{static_cast<uint16_t>((k->key_data & 0xFF00) | *code), shift_bit_ctrl};
}

// ---- SDL ------------------------------------------------------------------

#ifdef VANTU_SDL_KEYCODES

uint8_t shift_bits_from_sdl(uint16_t mod)
{
    uint8_t out = 0;
    // Each KMOD mask covers the left and right key together, so a nonzero result means that at
    // least one is held.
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
        // The range test above keeps sym within ASCII, so the narrowing loses nothing.
        const char c = static_cast<char>(sym);
        // The control character is tried first; a key without one, such as a digit, falls through
        // to its plain character and still reports CTRL.
        if (auto k = key_for_control(c)) {
            // Assigned rather than merged: the event knows exactly which modifiers are held, which
            // replaces whatever the lookup put there.
            k->shift = bits;
            return k;
        }
        if (auto k = key_for_character(c)) {
            k->shift = bits;
            return k;
        }
    }
    // Printable keys without CTRL end here. They arrive again as a text event, so returning them
    // as well would type them twice.
    return std::nullopt;
}

#else

uint8_t shift_bits_from_sdl(uint16_t) { return 0; }
std::optional<Pc98Key> key_from_sdl_keydown(int32_t, uint16_t) { return std::nullopt; }

#endif

std::vector<Pc98Key> keys_from_sdl_text(std::string_view utf8, uint16_t mod)
{
    // SHIFT is taken out because the text already shows its effect, and the layout lookup sets it
    // where the JIS key needs it. An '@' typed with SHIFT on a US keyboard is unshifted on JIS.
    const uint8_t held = shift_bits_from_sdl(mod) & static_cast<uint8_t>(~shift_bit_shift);
    std::vector<Pc98Key> out;
    for (char c : utf8) {
        // Each byte of a multi-byte UTF-8 character is 0x80 or above and finds no key, so such
        // characters drop out without being decoded.
        if (auto k = key_for_character(c)) {
            k->shift |= held;
            out.push_back(*k);
        }
    }
    return out;
}

// ---- Terminal ---------------------------------------------------------------

namespace {

// A final byte of an SS3 or CSI sequence and the key it ends.
struct FinalKey {
    unsigned char final_byte; // the sequence's last byte
    NamedKey key;             // the key it stands for
};

// ESC O final (xterm's application cursor keys, keypad Enter, F1).
constexpr FinalKey ss3_keys[] = {
    {'A', NamedKey::Up},   {'B', NamedKey::Down},    {'C', NamedKey::Right}, {'D', NamedKey::Left},
    {'H', NamedKey::HomeClr}, {'F', NamedKey::Help}, {'P', NamedKey::Help},  {'M', NamedKey::Return},
};

// ESC [ params final, the modifier in the second parameter.
constexpr FinalKey csi_keys[] = {
    {'A', NamedKey::Up},      {'B', NamedKey::Down}, {'C', NamedKey::Right}, {'D', NamedKey::Left},
    {'H', NamedKey::HomeClr}, {'F', NamedKey::Help}, {'P', NamedKey::Help},
};

// ESC [ number ~ (the VT220 editing keys and F1), the modifier in the second parameter.
struct NumberKey {
    int number;  // the first parameter
    NamedKey key; // the key it stands for
};
constexpr NumberKey tilde_keys[] = {
    {1, NamedKey::HomeClr}, {7, NamedKey::HomeClr}, {2, NamedKey::Ins},      {3, NamedKey::Del},
    {4, NamedKey::Help},    {8, NamedKey::Help},    {11, NamedKey::Help},    {5, NamedKey::RollDown},
    {6, NamedKey::RollUp},
};

std::optional<NamedKey> final_key(std::span<const FinalKey> table, unsigned char final_byte)
{
    for (const FinalKey& f : table)
        if (f.final_byte == final_byte)
            return f.key;
    return std::nullopt;
}

} // namespace

void TerminalKeyDecoder::feed(std::string_view bytes, std::vector<Pc98Key>& out)
{
    for (char ch : bytes)
        entry_byte(static_cast<unsigned char>(ch), out);
}

void TerminalKeyDecoder::entry_byte(unsigned char b, std::vector<Pc98Key>& out)
{
    // An entry's sequence begins with ESC between keys.
    if (m_entry_bytes.empty() && (b != 0x1B || m_state != State::Ground || m_entry_keys.empty())) {
        decode_byte(b, out);
        return;
    }
    m_entry_bytes.push_back(static_cast<char>(b));
    bool longer = false; // the bytes begin a longer sequence of the entry
    for (const EntryKey& k : m_entry_keys) {
        if (k.sequence == m_entry_bytes) {
            if (k.key.key_data != 0)
                out.push_back(k.key);
            m_entry_bytes.clear();
            return;
        }
        longer = longer || k.sequence.starts_with(m_entry_bytes);
    }
    if (longer)
        return;
    // None of the entry's keys: the bytes are read in the xterm forms.
    const std::string bytes = std::move(m_entry_bytes);
    m_entry_bytes.clear();
    for (char c : bytes)
        decode_byte(static_cast<unsigned char>(c), out);
}

void TerminalKeyDecoder::decode_byte(unsigned char b, std::vector<Pc98Key>& out)
{
    switch (m_state) {
    case State::Ground:
        ground_byte(b, out);
        break;
    case State::Escape:
    case State::EscapeEscape:
        escape_byte(b, out);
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
            // A control byte breaks the sequence off: what came was the
            // ESC key and some characters, then the byte's own key.
            m_state = State::Ground;
            out.push_back(named(NamedKey::Esc, 0));
            ground_byte(b, out);
        }
        break;
    case State::Ss3:
        m_state = State::Ground;
        if (auto k = final_key(ss3_keys, b))
            out.push_back(named(*k, m_sequence_shift));
        break;
    case State::Utf8:
        if ((b & 0xC0) == 0x80) {
            if (--m_utf8_left == 0)
                m_state = State::Ground;
        } else {
            m_state = State::Ground;
            ground_byte(b, out);
        }
        break;
    }
}

void TerminalKeyDecoder::escape_byte(unsigned char b, std::vector<Pc98Key>& out)
{
    // After ESC ESC a sequence is that key with Alt held (rxvt's Alt+arrows).
    const bool alt = m_state == State::EscapeEscape;
    m_sequence_shift = alt ? shift_bit_grph : 0;
    if (b == '[') {
        m_state = State::Csi;
        m_params.clear();
        return;
    }
    if (b == 'O') {
        m_state = State::Ss3;
        return;
    }
    if (b == 0x1B) {
        // A third ESC: the oldest is the ESC key, the last two may still be
        // the start of an Alt sequence.
        if (alt)
            out.push_back(named(NamedKey::Esc, 0));
        m_state = State::EscapeEscape;
        return;
    }
    // ESC and a character: the ESC key then the character, or the character
    // with Alt held. The ESC key stops whatever the character would start (a
    // scan, an overwrite), so that reading wins.
    out.push_back(named(NamedKey::Esc, 0));
    if (alt)
        out.push_back(named(NamedKey::Esc, 0));
    m_state = State::Ground;
    ground_byte(b, out);
}

void TerminalKeyDecoder::flush(std::vector<Pc98Key>& out)
{
    // The start of an entry's sequence that went no further: the xterm forms.
    const std::string bytes = std::move(m_entry_bytes);
    m_entry_bytes.clear();
    for (char c : bytes)
        decode_byte(static_cast<unsigned char>(c), out);
    if (m_state == State::Escape || m_state == State::EscapeEscape)
        out.push_back(named(NamedKey::Esc, 0));
    if (m_state == State::EscapeEscape)
        out.push_back(named(NamedKey::Esc, 0));
    m_state = State::Ground;
    m_params.clear();
}

void TerminalKeyDecoder::ground_byte(unsigned char b, std::vector<Pc98Key>& out)
{
    if (b == 0x1B) {
        m_state = State::Escape;
        return;
    }
    if (b == '\r' || b == '\n') {
        out.push_back(named(NamedKey::Return, 0));
        return;
    }
    if (b == '\t') {
        out.push_back(named(NamedKey::Tab, 0));
        return;
    }
    if (b == 0x7F || b == 0x08) {
        out.push_back(named(NamedKey::Backspace, 0));
        return;
    }
    if (b < 0x20) {
        if (auto k = key_for_control(static_cast<char>(b + 0x40)))
            out.push_back(*k);
        return;
    }
    if (b < 0x7F) {
        if (auto k = key_for_character(static_cast<char>(b)))
            out.push_back(*k);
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
    const uint8_t bits = shift_bits_from_xterm(count >= 2 ? p[1] : 1) | m_sequence_shift;
    if (final_byte == 'Z') {
        out.push_back(named(NamedKey::Tab, shift_bit_shift | m_sequence_shift));
        return;
    }
    if (final_byte == '~') {
        for (const NumberKey& t : tilde_keys)
            if (t.number == p[0])
                out.push_back(named(t.key, bits));
        return;
    }
    if (auto k = final_key(csi_keys, final_byte))
        out.push_back(named(*k, bits));
}

} // namespace vantu::frontends
