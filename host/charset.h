// The console charset: how program texts (UTF-8 in the source) reach the console.
//
// `sjis` gives the Shift-JIS bytes of the PC-98 (CP932 plus the line-drawing row
// 0x86); `utf8` gives UTF-8 with half-width katakana as half-width forms and the
// PC-98 line-drawing codes as box-drawing characters. Paths and command-line words
// are bytes and never pass through here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantu::host {

enum class Charset { Utf8, Sjis };

// The charset in use (utf8 until set).
Charset console_charset();
void set_console_charset(Charset c);

// Parses a VANTU_CHARSET value ("utf8" or "sjis"); nullopt for anything else.
std::optional<Charset> parse_charset(std::string_view value);
// The charset the locale's codeset asks for: Shift_JIS/CP932 gives sjis, all else utf8.
Charset charset_from_locale();

// Encodes a program text written in UTF-8 into the console charset.
std::string tx(std::string_view utf8);
// Encodes UTF-8 text into Shift-JIS (PC-98 row 0x86 for box drawing U+2500..).
// Characters without a Shift-JIS form become "?".
std::string utf8_to_sjis(std::string_view utf8);
// Decodes Shift-JIS bytes (with the PC-98 row 0x86) into UTF-8; undecodable bytes become U+FFFD.
std::string sjis_to_utf8(std::string_view sjis);

// Decodes the UTF-8 character at s[i] and advances i past it; a byte that does
// not begin a whole, valid sequence gives U+FFFD and advances i by one.
uint32_t utf8_decode_at(std::string_view s, std::size_t& i);
// Appends the UTF-8 form of a code point.
void utf8_append(std::string& out, uint32_t code_point);

} // namespace vantu::host
