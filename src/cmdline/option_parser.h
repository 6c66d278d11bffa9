// The option parser: one line of options into the settings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "src/driver/scan_settings.h"

namespace vantu {

inline constexpr uint16_t PARSE_COMMAND_LINE = 0;
inline constexpr uint16_t PARSE_ENVIRONMENT = 1;
inline constexpr int16_t PARSE_DONE = 128; // an option that ends the run has done its work

// Longest option line accepted (bytes); a longer one is refused.
inline constexpr std::size_t MAX_OPTION_LINE = 8191;

// Parses the line into the settings. Every blank ends a token (text after the
// last blank is not looked at: callers end the line with a blank); a token that
// begins with "--" is one of our long options (long_options.h), any other that
// begins with "-" is an option, every other token — an empty one and one that
// begins with "/" included — is the output file name (a word that does not begin
// with "/" is taken in the current directory; the last such word wins).
// Returns 0 accepted; -1 refused, after a message: the invalid-option or
// bad-number text with the raw token (no line end), or a program message of the
// final checks; 128 when "off", "hio", "h" or "?" has done its work (command-line
// mode only; in environment mode those and "#" are accepted and do nothing).
// Option "#" shows the version and ends the program with status 254.
// Options change the settings as they come, so on -1 the tokens before the
// refused one have had their effect; the resolutions are written back (in dots
// per metre, unit 0) only when the whole line was read.
// Too long: a line of more than MAX_OPTION_LINE bytes (checked before any
// token), an output
// path or a "tp1".."tp3" directory of more than host::max_path_bytes is refused
// with the program message "パス名またはオプションが長すぎます." and -1.
// The final checks ("err-" switches them off for good) judge the values after
// the line, whatever layer set them; a zero resolution is refused with the range
// message even when they are off.
int16_t parse_options(ScanSettings& s, uint16_t mode, std::string line);

// Parses the words of the command line as the tokens of one option line, each
// word one whole token, blanks and all (the shell has already split the line
// into words). The same parse as parse_options() otherwise; the words, each
// followed by one blank, count against MAX_OPTION_LINE as the joined line
// would (too long: the program message "パス名またはオプションが長すぎます." and -1).
int16_t parse_option_words(ScanSettings& s, uint16_t mode, const std::vector<std::string>& words);

// Resets the parser's lasting state (the final checks switched on again): for tests.
void reset_option_parser();

} // namespace vantu
