// The option parser: one line of options into the settings.
#pragma once

#include <cstdint>
#include <string>

#include "src/driver/scan_settings.h"

namespace vantu {

inline constexpr uint16_t PARSE_COMMAND_LINE = 0;
inline constexpr uint16_t PARSE_ENVIRONMENT = 1;
inline constexpr int16_t PARSE_DONE = 128; // an option that ends the run has done its work

// Longest option line accepted (bytes); a longer one is refused.
inline constexpr std::size_t MAX_OPTION_LINE = 8191;

// Parses the line (tokens end at each blank) into the settings; 0 accepted,
// -1 refused (a message has been printed), 128 "off", "hio", "h" or "?" done.
// Option "#" ends the program with status 254.
int16_t parse_options(ScanSettings& s, uint16_t mode, std::string line);

// Resets the parser's lasting state (the final checks switched on again).
void reset_option_parser();

} // namespace vantu
