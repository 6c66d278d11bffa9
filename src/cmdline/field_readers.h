// The three readers of option values: decimal, decimal with one decimal place
// (as tenths), and hexadecimal closed by "H".
//
// A field runs from the read position to the next "," or the end of the token
// and holds at most five characters. Each reader converts one field into a
// 16-bit value and moves the read position past the field and its "," (or to
// the token's end).
//
// Results: in FieldMode::First (the first value of a pair) -1 when the field
// ended the token (a single value) and 0 when a "," follows; in FieldMode::Last
// always 0; and -1 in either mode for a field of six characters or more, which
// sets OPT_BAD_NUMBER, leaves the value and the read position alone. How each
// reader reports a bad character or a value beyond 16 bits is stated at it.
#pragma once

#include <cstdint>

#include "src/cmdline/option_cursor.h"

namespace vantu {

enum class FieldMode : uint16_t {
    First = 1, // the first value of a pair
    Last = 2,  // the last (or only) value
};

// Decimal integer as the C library converts it: leading blanks and tabs
// skipped, an optional sign, digits up to the first other character (which is
// never reported: "3x" gives 3); no digits give 0; a negative value keeps its
// low 16 bits. A value above 65535 sets OPT_BAD_NUMBER (the value is then its
// low 16 bits).
int16_t read_int_field(OptionCursor& c, uint16_t& value, FieldMode mode);

// Decimal with at most one decimal place, as a count of tenths: "8" and "8."
// give 80, "8.5" gives 85, "" gives 0. A character other than a digit or "."
// makes opt_flags exactly OPT_BAD_NUMBER (the name's match is withdrawn, so the
// token counts as an invalid option). Two or more digits after the last ".",
// or a value of 6553.6 or more, set OPT_BAD_NUMBER.
int16_t read_tenths_field(OptionCursor& c, uint16_t& value, FieldMode mode);

// Hexadecimal digits (either case) closed by "H" or "h": "D0H", "0D0H", "d0h".
// An empty field gives 0 and the result -1. A last character other than "H" or
// "h", or a non-hex digit before it, makes opt_flags exactly OPT_BAD_NUMBER.
int16_t read_hex_field(OptionCursor& c, uint16_t& value, FieldMode mode);

} // namespace vantu
