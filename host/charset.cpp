/*
 * Converts text between UTF-8 and the Shift-JIS of the PC-98, one character at a time. Each
 * direction has three routes: ASCII is copied, the line-drawing row is computed by arithmetic, and
 * the rest goes through iconv. Input that cannot be converted yields a replacement character, so a
 * conversion never fails as a whole. One process-wide setting decides whether tx() converts or
 * copies; parsing a value or asking the locale only returns a charset, which the caller still has
 * to set.
 */
#include "host/charset.h"

#include <iconv.h>
#include <langinfo.h>

#include <cstring>
#include <mutex>

namespace vantu::host {

namespace {

Charset g_charset = Charset::Utf8;

// PC-98 line-drawing row: Shift-JIS 0x8643 + n is U+2500 + n, skipping 0x867F.
constexpr uint32_t box_first = 0x2500;
constexpr uint32_t box_last = 0x257F;

// Needs cp within box_first..box_last, which the caller tests. U+253B gives 0x867E; U+253C lands
// on the skipped 0x867F and becomes 0x8680.
uint16_t box_to_sjis(uint32_t cp)
{
    uint32_t code = 0x8643 + (cp - box_first);
    if (code >= 0x867F)
        ++code;
    return static_cast<uint16_t>(code);
}

bool sjis_is_box(uint16_t code) { return code >= 0x8643 && code <= 0x86FC && code != 0x867F; }

uint32_t sjis_box_to_cp(uint16_t code)
{
    // Undoes box_to_sjis(): 0x8680 is 0x3D past the start, less one for the gap, so U+253C.
    uint32_t n = code - 0x8643u;
    if (code > 0x867F)
        --n;
    return box_first + n;
}

// Decodes one UTF-8 sequence at s[i]; advances i. Invalid bytes give U+FFFD.
uint32_t next_code_point(std::string_view s, std::size_t& i)
{
    auto b = static_cast<unsigned char>(s[i]);
    // The high bits of the first byte give the length; 0 marks a byte that cannot begin a
    // sequence, such as a stray continuation byte.
    int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) {
        ++i;
        return 0xFFFD;
    }
    uint32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < len; ++k) {
        auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) {
            // Only the first byte is given up, so what follows is decoded afresh: E3 41 42 gives
            // U+FFFD, "A", "B".
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    i += len;
    return cp;
}

void append_utf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Converts one short piece with iconv; false when it has no form in the target.
// The two descriptors (to and from CP932) are opened once and kept.
bool convert(const char* to, const char* from, std::string_view in, std::string& out)
{
    // An iconv descriptor carries conversion state, so two threads must not use one at once.
    static std::mutex lock;
    static iconv_t to_sjis = iconv_open("CP932", "UTF-8");
    static iconv_t from_sjis = iconv_open("UTF-8", "CP932");
    std::lock_guard<std::mutex> guard(lock);
    iconv_t cd = std::strcmp(to, "CP932") == 0 ? to_sjis : from_sjis;
    (void)from;
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    // Returns the kept descriptor to its initial state, so an earlier piece that failed cannot
    // affect this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string src(in);
    char buffer[16];
    char* inp = src.data();
    std::size_t inleft = src.size();
    char* outp = buffer;
    std::size_t outleft = sizeof buffer;
    std::size_t r = iconv(cd, &inp, &inleft, &outp, &outleft);
    // out is still untouched here, so the caller can append its own replacement.
    if (r == static_cast<std::size_t>(-1) || inleft != 0)
        return false;
    out.append(buffer, static_cast<std::size_t>(outp - buffer));
    return true;
}

} // namespace

Charset console_charset() { return g_charset; }
void set_console_charset(Charset c) { g_charset = c; }

std::optional<Charset> parse_charset(std::string_view value)
{
    if (value == "utf8")
        return Charset::Utf8;
    if (value == "sjis")
        return Charset::Sjis;
    return std::nullopt;
}

Charset charset_from_locale()
{
    const char* codeset = nl_langinfo(CODESET);
    if (codeset == nullptr)
        return Charset::Utf8;
    std::string c;
    // Drops hyphens and underscores and raises ASCII letters, so "Shift_JIS" and "shift-jis" both
    // compare as SHIFTJIS.
    for (const char* p = codeset; *p; ++p)
        if (*p != '-' && *p != '_')
            c += static_cast<char>(*p >= 'a' && *p <= 'z' ? *p - 32 : *p);
    return c == "SHIFTJIS" || c == "SJIS" || c == "CP932" || c == "WINDOWS31J" || c == "MS932" ? Charset::Sjis
                                                                                                 : Charset::Utf8;
}

std::string utf8_to_sjis(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        std::size_t start = i;
        uint32_t cp = next_code_point(utf8, i);
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp >= box_first && cp <= box_last) {
            // Taken before iconv is tried, so that the code comes from row 0x86: U+2500 gives the
            // bytes 86 43.
            uint16_t code = box_to_sjis(cp);
            out += static_cast<char>(code >> 8);
            out += static_cast<char>(code & 0xFF);
        } else if (cp == 0xFFFD || !convert("CP932", "UTF-8", utf8.substr(start, i - start), out)) {
            // Reached for malformed input, for a literal U+FFFD and for characters convert()
            // refuses.
            out += '?';
        }
    }
    return out;
}

std::string sjis_to_utf8(std::string_view sjis)
{
    std::string out;
    out.reserve(sjis.size() * 2);
    for (std::size_t i = 0; i < sjis.size();) {
        auto b = static_cast<unsigned char>(sjis[i]);
        bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
        } else if (lead && i + 1 < sjis.size()) {
            uint16_t code = static_cast<uint16_t>(b << 8 | static_cast<unsigned char>(sjis[i + 1]));
            if (sjis_is_box(code))
                append_utf8(out, sjis_box_to_cp(code));
            else if (!convert("UTF-8", "CP932", sjis.substr(i, 2), out))
                append_utf8(out, 0xFFFD);
            // Both bytes are consumed even when the pair cannot be decoded, which leaves one
            // U+FFFD for the two.
            i += 2;
        } else {
            // A lead byte gets here only as the last byte, with its partner missing. Other bytes,
            // such as the half-width katakana 0xB1, stand alone.
            if (lead || !convert("UTF-8", "CP932", sjis.substr(i, 1), out))
                append_utf8(out, 0xFFFD);
            ++i;
        }
    }
    return out;
}

uint32_t utf8_decode_at(std::string_view s, std::size_t& i) { return next_code_point(s, i); }

void utf8_append(std::string& out, uint32_t code_point) { append_utf8(out, code_point); }

std::string tx(std::string_view utf8)
{
    if (g_charset == Charset::Utf8)
        return std::string(utf8);
    return utf8_to_sjis(utf8);
}

} // namespace vantu::host
