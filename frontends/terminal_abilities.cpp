// The terminal's abilities from its terminfo entry.
#include "frontends/terminal_abilities.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>

// Last: term.h defines a macro for every capability name.
#include <term.h>

namespace vantu::frontends {

namespace {

// The ANSI cursor addressing, written directly (no library call).
constexpr std::string_view ansi_address = "\x1b[%i%p1%d;%p2%dH";

// The string without its padding ("$<5>", "$<2*/>"): delays for terminals
// of old that needed time, which no terminal of today asks for.
std::string without_padding(std::string_view s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '$' && i + 1 < s.size() && s[i + 1] == '<') {
            const std::size_t end = s.find('>', i);
            if (end != std::string_view::npos &&
                s.substr(i + 2, end - i - 2).find_first_not_of("0123456789.*/") == std::string_view::npos) {
                i = end;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

// A string capability of the entry set up last, or "" when it has none.
std::string entry_string(const char* capability)
{
    const char* s = tigetstr(capability);
    if (s == nullptr || s == reinterpret_cast<const char*>(-1))
        return {};
    return without_padding(s);
}

// The keys of the entry: the capability and the key it stands for.
struct KeyCapability {
    const char* capability; // terminfo name
    NamedKey key;           // the PC-98 key
    uint8_t shift;          // its shift state
};
constexpr uint8_t sh = shift_bit_shift;
constexpr uint8_t ctrl = shift_bit_ctrl;
constexpr uint8_t grph = shift_bit_grph;
constexpr KeyCapability key_capabilities[] = {
    {"kcuu1", NamedKey::Up, 0},         {"kcud1", NamedKey::Down, 0},      {"kcuf1", NamedKey::Right, 0},
    {"kcub1", NamedKey::Left, 0},       {"khome", NamedKey::HomeClr, 0},   {"kend", NamedKey::Help, 0},
    {"kich1", NamedKey::Ins, 0},        {"kdch1", NamedKey::Del, 0},       {"knp", NamedKey::RollUp, 0},
    {"kpp", NamedKey::RollDown, 0},     {"kf1", NamedKey::Help, 0},        {"kcbt", NamedKey::Tab, sh},
    {"kent", NamedKey::Return, 0},      {"kri", NamedKey::Up, sh},         {"kind", NamedKey::Down, sh},
    {"kLFT", NamedKey::Left, sh},       {"kRIT", NamedKey::Right, sh},     {"kHOM", NamedKey::HomeClr, sh},
    {"kEND", NamedKey::Help, sh},       {"kIC", NamedKey::Ins, sh},        {"kDC", NamedKey::Del, sh},
    {"kNXT", NamedKey::RollUp, sh},     {"kPRV", NamedKey::RollDown, sh},
};
// Function keys without a PC-98 key of their own: one key, giving nothing.
constexpr const char* keys_without_pc98_key[] = {"kf2", "kf3", "kf4", "kf5"};

// The extended capabilities of the modified keys (ncurses' names: kUP5 is
// Ctrl+Up), with the shift state of each number.
struct ModifiedKey {
    const char* stem; // kUP, kDN, kLFT, kRIT, kHOM, kEND
    NamedKey key;     // the PC-98 key
};
constexpr ModifiedKey modified_keys[] = {
    {"kUP", NamedKey::Up},       {"kDN", NamedKey::Down}, {"kLFT", NamedKey::Left},
    {"kRIT", NamedKey::Right},   {"kHOM", NamedKey::HomeClr}, {"kEND", NamedKey::Help},
};
constexpr uint8_t modifier_shift[] = {
    0,                 // 0, 1: none
    0,
    sh,                // 2: Shift (only the extended kUP and kDN have this form)
    grph,              // 3: Alt
    sh | grph,         // 4: Shift+Alt
    ctrl,              // 5: Ctrl
    sh | ctrl,         // 6: Shift+Ctrl
    grph | ctrl,       // 7: Alt+Ctrl
};

void add_key(TerminalAbilities& a, const std::string& sequence, Pc98Key key)
{
    // Only sequences: a single byte is read as it is (Return, Tab, BS).
    if (sequence.size() < 2 || sequence[0] != '\x1b')
        return;
    for (const EntryKey& k : a.keys)
        if (k.sequence == sequence)
            return; // the first capability of a sequence wins
    a.keys.push_back({sequence, key});
}

void read_keys(TerminalAbilities& a)
{
    for (const KeyCapability& k : key_capabilities)
        add_key(a, entry_string(k.capability), {key_data_of(k.key), k.shift});
    for (const char* name : keys_without_pc98_key)
        add_key(a, entry_string(name), no_key);
    for (const ModifiedKey& m : modified_keys) {
        for (int n = 2; n <= 7; ++n) {
            const std::string name = m.stem + (n == 2 ? std::string() : std::to_string(n));
            if (n == 2 && (name == "kLFT" || name == "kRIT" || name == "kHOM" || name == "kEND"))
                continue; // standard capabilities, read above
            add_key(a, entry_string(name.c_str()), {key_data_of(m.key), modifier_shift[n]});
        }
    }
}

ColourDepth read_colours(const char* colorterm)
{
    const std::string_view ct = colorterm ? colorterm : "";
    if (ct == "truecolor" || ct == "24bit" || tigetflag("RGB") > 0 || tigetflag("Tc") > 0)
        return ColourDepth::Direct;
    const int count = tigetnum("colors");
    if (count >= 256)
        return ColourDepth::Palette;
    if (count >= 8)
        return ColourDepth::Eight;
    return ColourDepth::None;
}

} // namespace

TerminalAbilities read_terminal_abilities(const char* term, const char* colorterm, std::string& why)
{
    TerminalAbilities a;
    if (term == nullptr || *term == '\0') {
        why = "TERM is not set";
        return a;
    }
    a.name = term;
    int error = 0;
    if (setupterm(term, STDERR_FILENO, &error) != 0) {
        why = "no terminfo entry for TERM=" + a.name;
        return a;
    }
    a.address = entry_string("cup");
    a.enter_screen = entry_string("smcup");
    a.leave_screen = entry_string("rmcup");
    a.hide_cursor = entry_string("civis");
    a.show_cursor = entry_string("cnorm");
    a.wrap_off = entry_string("rmam");
    a.wrap_on = entry_string("smam");
    a.erase_screen = entry_string("clear");
    a.erase_line = entry_string("el");
    a.plain = entry_string("sgr0");
    a.reverse = entry_string("rev");
    a.underline = entry_string("smul");
    a.foreground = entry_string("setaf");
    a.background = entry_string("setab");
    a.colours = read_colours(colorterm);
    read_keys(a);
    del_curterm(cur_term);
    if (!a.can_draw())
        why = "the terminal TERM=" + a.name + " has no cursor addressing";
    return a;
}

const TerminalAbilities& run_terminal_abilities(std::string* why)
{
    static std::string reason;
    static const TerminalAbilities abilities = read_terminal_abilities(std::getenv("TERM"), std::getenv("COLORTERM"), reason);
    if (why)
        *why = reason;
    return abilities;
}

TerminalAbilities ansi_abilities()
{
    TerminalAbilities a;
    a.name = "ansi";
    a.address = ansi_address;
    a.erase_screen = "\x1b[H\x1b[2J";
    a.erase_line = "\x1b[K";
    a.plain = "\x1b[0m";
    a.colours = ColourDepth::Direct;
    return a;
}

std::string TerminalAbilities::move(int row, int column) const
{
    if (address == ansi_address)
        return "\x1b[" + std::to_string(row + 1) + ';' + std::to_string(column + 1) + 'H';
    const char* s = tiparm(address.c_str(), row, column);
    return s ? without_padding(s) : "";
}

std::string TerminalAbilities::foreground_colour(int n) const
{
    if (foreground.empty())
        return "\x1b[" + std::to_string(n < 8 ? 30 + n : 38) + (n < 8 ? "" : ";5;" + std::to_string(n)) + "m";
    const char* s = tiparm(foreground.c_str(), n);
    return s ? without_padding(s) : "";
}

std::string TerminalAbilities::background_colour(int n) const
{
    if (background.empty())
        return "\x1b[" + std::to_string(n < 8 ? 40 + n : 48) + (n < 8 ? "" : ";5;" + std::to_string(n)) + "m";
    const char* s = tiparm(background.c_str(), n);
    return s ? without_padding(s) : "";
}

} // namespace vantu::frontends
