// How the keys of a modern keyboard become PC-98 keys: the tables and the
// terminal sequence decoder.
#include "frontends/key_mapping.h"

#include <array>
#include <charconv>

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

void TerminalKeyDecoder::feed(std::string_view bytes, std::vector<Pc98Key>& out)
{
    for (char ch : bytes) {
        // Plain char may be signed; 0xE3 would then be negative and pass the tests for control
        // bytes.
        const auto b = static_cast<unsigned char>(ch);
        switch (m_state) {
        case State::Ground:
            ground_byte(b, 0, out);
            break;
        case State::Escape:
            if (b == '[') {
                m_state = State::Csi;
                // The previous sequence leaves its bytes behind, since finish_csi only reads them.
                m_params.clear();
            } else if (b == 'O') {
                m_state = State::Ss3;
            } else if (b == 0x1B) {
                // ESC ESC: the first was the ESC key; the second may start a sequence.
                out.push_back(named(NamedKey::Esc, 0));
            } else {
                // Set before the call, because ground_byte may itself move on to Utf8. ESC
                // followed by 'a' comes out as 'a' with GRPH.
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
                // The state is already Ground, so an ESC arriving here can start a new sequence.
                ground_byte(b, 0, out);
            }
            break;
        case State::Ss3:
            // SS3 takes exactly one more byte; one that the table lacks yields no key.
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
                // A three-byte character such as E3 81 82 enters with 2 left; 81 makes it 1, 82
                // makes it 0 and ends the skip.
                if (--m_utf8_left == 0)
                    m_state = State::Ground;
            } else {
                // The character was cut short. This byte does not belong to it and is decoded
                // afresh, so a key after a truncated character is kept.
                m_state = State::Ground;
                ground_byte(b, 0, out);
            }
            break;
        }
    }
}

void TerminalKeyDecoder::flush(std::vector<Pc98Key>& out)
{
    // Only a lone ESC yields a key; a begun CSI, SS3 or UTF-8 character is discarded by the reset
    // below.
    if (m_state == State::Escape)
        out.push_back(named(NamedKey::Esc, 0));
    m_state = State::Ground;
    m_params.clear();
}

// Decodes one byte outside any sequence. The extra bits are merged into the key's own shift state,
// which is how Alt reaches a character that followed ESC.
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
        // Adding 0x40 undoes what CTRL did to the character: 0x03 becomes 'C', 0x1C becomes a
        // backslash.
        if (auto k = key_for_control(static_cast<char>(b + 0x40))) {
            k->shift |= extra;
            out.push_back(*k);
        }
        return;
    }
    if (b < 0x7F) {
        if (auto k = key_for_character(static_cast<char>(b))) {
            k->shift |= extra;
            out.push_back(*k);
        }
        return;
    }
    // Characters beyond ASCII have no PC-98 key here: skip the whole character.
    int continuation = 0;
    // The lead byte tells how many bytes follow. A stray continuation byte or an invalid lead
    // matches none of the patterns and is dropped alone, leaving the state at Ground.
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
    // A view into m_params, which must stay unchanged until the loop ends.
    std::string_view rest = m_params;
    for (;;) {
        if (count == p.size())
            return; // more parameters than any key sends
        const std::size_t semi = rest.find(';');
        // Without a further ';' semi is npos, and substr then takes all that is left.
        const std::string_view field = rest.substr(0, semi);
        int value = 0;
        if (!field.empty()) {
            auto [ptr, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
            // The whole field must be a number that fits an int; anything left over, as in "1:2",
            // rejects the sequence.
            if (ec != std::errc() || ptr != field.data() + field.size())
                return;
        }
        p[count++] = value;
        if (semi == std::string_view::npos)
            break;
        rest.remove_prefix(semi + 1);
    }
    // The modifier is the second parameter. "1;5" with final A gives 5, so Up with CTRL; a bare
    // CSI A has one empty field and counts as 1, no modifier.
    const uint8_t bits = shift_bits_from_xterm(count >= 2 ? p[1] : 1);
    switch (final_byte) {
    case 'A': out.push_back(named(NamedKey::Up, bits)); return;
    case 'B': out.push_back(named(NamedKey::Down, bits)); return;
    case 'C': out.push_back(named(NamedKey::Right, bits)); return;
    case 'D': out.push_back(named(NamedKey::Left, bits)); return;
    case 'H': out.push_back(named(NamedKey::HomeClr, bits)); return;
    case 'F':
    case 'P': out.push_back(named(NamedKey::Help, bits)); return;
    // Back-tab is SHIFT+Tab by definition, so SHIFT is set here whatever the parameters say.
    case 'Z': out.push_back(named(NamedKey::Tab, shift_bit_shift)); return;
    case '~':
        // In this form the first parameter names the key and the second still holds the modifier:
        // "3;2~" is DEL with SHIFT. A missing number is 0 and matches no key.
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
