// The texts of the info panel and help page: values and cursor placement.
//
// Each text has the width the panel gives its field; a value wider than the
// field (none occurs on the bed) comes out longer rather than cut, so no digit
// is ever lost.
#pragma once

#include <cstdint>
#include <string>

namespace vantu {

// A bed length in 1/64 mm as centimetres with two decimals, five characters:
// 0 gives " 0.00", 5 gives " 0.05", 10240 gives "16.00".
std::string panel_centimetres(uint16_t length);
// A resolution in tenths of a pixel per inch with one decimal, six characters:
// 254 gives "  25.4", 1016 gives " 101.6", 16256 gives "1625.6".
std::string panel_tenths(uint32_t tenths);
// A byte count right-aligned in eleven characters with commas between groups
// of three digits: 0 gives "          0", 1234567 gives "  1,234,567".
std::string panel_bytes(uint32_t bytes);
// "\e[line;columnH": the console's cursor to a 1-based line and column.
std::string cursor_to(int line, int column);

} // namespace vantu
