// The log in the user's language: GNU gettext over the program's own texts.
//
// The message ids are the lines the program writes, as the readable log shows
// them in a pipe (no colour sequences), with printf conversions where a value
// goes: "画像ファイル %s が書き込めません.", "MMハンドル No. %4x が確保できません.",
// "vantu: SANE: %s". A line of the log is matched against every id; the
// catalog's text for the id that matches it, with the values taken from the
// line in their order, is the line in the user's language. The values keep the
// bytes they have in the line (paths, padded numbers). A line that no id
// matches, or whose id the catalog does not translate, stays as it is, so the
// C, POSIX and Japanese locales give exactly the program's own texts.
//
// The catalogs (vantu.mo) are looked up beside the program first (the build
// directory's locale/LANG/LC_MESSAGES/), then under its prefix's share/locale.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vantu::host {

// Takes the message locale from the environment (LC_ALL, LC_MESSAGES, LANG and
// LANGUAGE; only the messages category: numbers and the charset are left to
// the C locale) and binds the program's catalog. Call once, before any line
// is translated; without it nothing is translated.
void set_up_log_language();

// Turns translation of standard error's lines off (VANTU_CONSOLE=raw: the
// exact bytes) or back on.
void set_log_translated(bool on);

// The catalog's text for one line, in the console charset (host/charset.h),
// without a line end; it may hold SGR colour sequences. `line` is in the
// console charset, without its line end and without colour sequences. A line
// that begins with the program message's "[Vantu]: " keeps it, and the rest is
// matched. nullopt when the catalog has no text for the line.
std::optional<std::string> translation(std::string_view line);

// A line of our own for standard error (a detail line "vantu: ..."), in the
// user's language: translation(line) when there is one and standard error's
// lines are translated, else the line itself.
std::string in_log_language(std::string_view line);

// Writes a detail line of our own on standard error, on a line of its own:
// what stood in the way, "vantu: " and the words of whoever said it. The
// format is printf's and the whole line its message id ("vantu: SANE: %s");
// the line goes out in the user's language (in_log_language) through the
// writer set below, else straight to standard error.
void detail_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Sets who writes detail lines (the front end ends the log's open line first);
// it gets the line, translated, without its LF. An empty writer restores the default.
using DetailWriter = std::function<void(std::string_view line)>;
void set_detail_writer(DetailWriter writer);

} // namespace vantu::host
