// The read position inside one option token, and the token's two flags.
//
// The parser looks at one token at a time: `opt_cursor` moves over the option
// prefix, the name and the value fields; `opt_flags` records whether a name has
// matched and whether a value was bad. Both start afresh with every token.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vantu {

inline constexpr uint8_t OPT_MATCHED = 0x01;    // bit 0: an option name has matched in this token
inline constexpr uint8_t OPT_BAD_NUMBER = 0x04; // bit 2: a value field is too long or does not fit

struct OptionCursor {
    std::string_view token;     // the whole token (prefix included), without its end
    std::size_t opt_cursor = 0; // read position inside the token, at most token.size()
    uint8_t opt_flags = 0;      // OPT_MATCHED, OPT_BAD_NUMBER

    // The text from the read position to the end of the token.
    std::string_view rest() const { return token.substr(opt_cursor); }
};

// When OPT_MATCHED is clear and the text at the read position begins with the
// name (byte for byte, case-sensitive): moves the read position past the name,
// sets OPT_MATCHED and returns 0. Otherwise returns -1 and changes nothing.
int16_t option_match(OptionCursor& c, std::string_view name);

} // namespace vantu
