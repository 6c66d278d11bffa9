// The log in the user's language: catalog look-up and the matching of lines.
#include "host/log_language.h"

#include "host/console.h"

#include <libintl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "host/charset.h"

#ifndef VANTU_LOCALE_FROM_BINDIR
#define VANTU_LOCALE_FROM_BINDIR "../share/locale"
#endif

namespace vantu::host {

namespace {

constexpr const char* text_domain = "vantu";

// How every program message begins; the same in every language.
constexpr std::string_view message_prefix = "[Vantu]: ";

// The message ids: every msgid of the English catalog (po/en.po), which holds
// every line the program can write (tools/check-po.py sees to that).
constexpr const char* message_ids[] = {
#include "log_message_ids.inc"
};

// One piece of a message: literal text, or a printf conversion.
struct Piece {
    bool conversion = false; // a value goes here
    char kind = 0;           // the conversion's letter: s, c, d, i, u, x, X
    std::string text;        // the literal text, in the console charset
};

struct Message {
    const char* id = nullptr;    // the msgid, UTF-8
    std::vector<Piece> pieces;   // the id, parsed
    std::size_t literal_bytes = 0; // how much of it is literal: the more, the better a match
};

bool g_set_up = false;      // set_up_log_language() found a catalog
bool g_translated = true;   // standard error's lines are translated
std::vector<Message> g_messages;  // the ids parsed for g_messages_charset
Charset g_messages_charset = Charset::Utf8;
std::mutex g_messages_lock;       // the log and the detail lines may come from two threads
DetailWriter g_detail_writer;     // who writes detail lines; standard error when empty

// The printf conversion at text[i] ('%'): its length, 0 when it is none ("%%"
// and anything unknown are literal). Flags, width, precision and length
// modifiers are taken; the letter goes to `kind`.
std::size_t conversion_length(std::string_view text, std::size_t i, char& kind)
{
    std::size_t j = i + 1;
    while (j < text.size() && std::strchr("-+ #0", text[j]) != nullptr)
        ++j;
    while (j < text.size() && ((text[j] >= '0' && text[j] <= '9') || text[j] == '.'))
        ++j;
    while (j < text.size() && std::strchr("hlzjt", text[j]) != nullptr)
        ++j;
    if (j >= text.size() || std::strchr("scdiuxX", text[j]) == nullptr)
        return 0;
    kind = text[j];
    return j + 1 - i;
}

// A UTF-8 message text as pieces, the literals in the console charset.
std::vector<Piece> parse_message(std::string_view utf8)
{
    std::vector<Piece> pieces;
    std::string literal;
    auto flush = [&] {
        if (!literal.empty())
            pieces.push_back(Piece{false, 0, tx(literal)});
        literal.clear();
    };
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] != '%') {
            literal.push_back(utf8[i]);
            continue;
        }
        if (i + 1 < utf8.size() && utf8[i + 1] == '%') {
            literal.push_back('%');
            ++i;
            continue;
        }
        char kind = 0;
        const std::size_t n = conversion_length(utf8, i, kind);
        if (n == 0) {
            literal.push_back('%');
            continue;
        }
        flush();
        pieces.push_back(Piece{true, kind, {}});
        i += n - 1;
    }
    flush();
    return pieces;
}

const std::vector<Message>& messages()
{
    if (!g_messages.empty() && g_messages_charset == console_charset())
        return g_messages;
    g_messages.clear();
    g_messages_charset = console_charset();
    for (const char* id : message_ids) {
        Message m;
        m.id = id;
        m.pieces = parse_message(id);
        for (const Piece& p : m.pieces)
            m.literal_bytes += p.text.size();
        g_messages.push_back(std::move(m));
    }
    return g_messages;
}

bool is_digit_of(char kind, char c)
{
    if (c >= '0' && c <= '9')
        return true;
    if (kind == 'x')
        return c >= 'a' && c <= 'f';
    if (kind == 'X')
        return c >= 'A' && c <= 'F';
    return false;
}

// The ends a value of this conversion may have when it starts at `pos`, shortest first.
std::vector<std::size_t> value_ends(char kind, std::string_view line, std::size_t pos)
{
    std::vector<std::size_t> ends;
    if (kind == 's') {
        for (std::size_t e = pos; e <= line.size(); ++e)
            ends.push_back(e);
        return ends;
    }
    if (kind == 'c') {
        if (pos < line.size())
            ends.push_back(pos + 1);
        return ends;
    }
    // A number: padding blanks, a sign for the signed kinds, then its digits.
    std::size_t e = pos;
    while (e < line.size() && line[e] == ' ')
        ++e;
    if ((kind == 'd' || kind == 'i') && e < line.size() && line[e] == '-')
        ++e;
    while (e < line.size() && is_digit_of(kind, line[e]))
        ends.push_back(++e);
    return ends;
}

// True when the pieces from `index` on match the line from `pos` on; the
// values go to `values`, in order.
bool match(const std::vector<Piece>& pieces, std::size_t index, std::string_view line, std::size_t pos,
           std::vector<std::string_view>& values)
{
    if (index == pieces.size())
        return pos == line.size();
    const Piece& p = pieces[index];
    if (!p.conversion) {
        return line.substr(pos).starts_with(p.text) && match(pieces, index + 1, line, pos + p.text.size(), values);
    }
    for (std::size_t end : value_ends(p.kind, line, pos)) {
        values.push_back(line.substr(pos, end - pos));
        if (match(pieces, index + 1, line, end, values))
            return true;
        values.pop_back();
    }
    return false;
}

// The catalog's text for a message id with the values put in, or nullopt.
std::optional<std::string> translated_message(const char* id, const std::vector<std::string_view>& values)
{
    const char* text = dgettext(text_domain, id);
    if (text == id || std::strcmp(text, id) == 0)
        return std::nullopt;
    std::string out;
    std::size_t next = 0;
    for (const Piece& p : parse_message(text)) {
        if (!p.conversion) {
            out += p.text;
            continue;
        }
        if (next >= values.size())
            return std::nullopt; // a catalog with a value too many: the line as it is
        out += values[next++];
    }
    return out;
}

std::optional<std::string> translation_of_text(std::string_view text)
{
    const Message* best = nullptr;
    std::vector<std::string_view> best_values;
    std::vector<std::string_view> values;
    const std::lock_guard<std::mutex> lock(g_messages_lock);
    for (const Message& m : messages()) {
        values.clear();
        if ((best == nullptr || m.literal_bytes > best->literal_bytes) && match(m.pieces, 0, text, 0, values)) {
            best = &m;
            best_values = values;
        }
    }
    if (best == nullptr)
        return std::nullopt;
    return translated_message(best->id, best_values);
}

bool is_directory(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The directory of the catalogs: locale/ beside the program (the build
// directory), else its prefix's share/locale.
std::string catalog_directory()
{
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    std::string program_dir = ".";
    if (n > 0) {
        const std::string program(buffer, static_cast<std::size_t>(n));
        const std::size_t slash = program.rfind('/');
        if (slash != std::string::npos)
            program_dir = slash == 0 ? "/" : program.substr(0, slash);
    }
    if (is_directory(program_dir + "/locale"))
        return program_dir + "/locale";
    return program_dir + "/" VANTU_LOCALE_FROM_BINDIR;
}

} // namespace

void set_up_log_language()
{
    if (setlocale(LC_MESSAGES, "") == nullptr)
        return; // a locale that is not there: the program's own texts
    const std::string dir = catalog_directory();
    if (bindtextdomain(text_domain, dir.c_str()) == nullptr ||
        bind_textdomain_codeset(text_domain, "UTF-8") == nullptr)
        return;
    // An empty id gives the catalog's header, and only when a catalog was found.
    const char* header = dgettext(text_domain, "");
    g_set_up = header != nullptr && header[0] != '\0';
}

void set_log_translated(bool on) { g_translated = on; }

std::optional<std::string> translation(std::string_view line)
{
    if (!g_set_up || line.empty())
        return std::nullopt;
    if (line.starts_with(message_prefix)) {
        auto rest = translation_of_text(line.substr(message_prefix.size()));
        if (!rest)
            return std::nullopt;
        return std::string(message_prefix) + *rest;
    }
    return translation_of_text(line);
}

std::string in_log_language(std::string_view line)
{
    if (g_translated)
        if (auto t = translation(line))
            return *t;
    return std::string(line);
}

void detail_line(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string line(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0)
        std::vsnprintf(line.data(), line.size() + 1, format, again);
    va_end(again);
    // A detail line may name a path or a word of the user's: its control bytes
    // are written out, as the log does with a user's text.
    const std::string shown = control_bytes_written_out(in_log_language(line));
    if (g_detail_writer) {
        g_detail_writer(shown);
        return;
    }
    std::fprintf(stderr, "%s\n", shown.c_str());
    std::fflush(stderr);
}

void set_detail_writer(DetailWriter writer) { g_detail_writer = std::move(writer); }

} // namespace vantu::host
