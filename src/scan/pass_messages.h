// The scan passes' messages: the announcement of each pass and its progress line.
//
// Both texts end with "\e[1A", so after the program message's "\r\n" the cursor
// is back on the message's line and the next message overwrites it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace vantu {

// Pass 0 green, 1 red, 2 blue, each with its colour escape (UTF-8). A one-pass
// scan is announced as the green pass.
extern const std::array<std::string_view, 3> PassColourNames;

// The program message "<colour>色\e[mを走査します.\e[1A". A pass number above 2
// is named as the blue pass.
void pass_announce(uint16_t pass);

// Prints "<colour>色\e[m : 残り%3u %\e[0J\e[1A" with the remaining percentage
// whenever the whole percentage of lines done grows from row n - 1 to row n
// (n is the 1-based row, up to height + 1); never for n = 1, always for
// n = height + 1. Prints nothing when the height is 0.
void pass_progress(uint16_t pass, uint16_t height, uint16_t n);

} // namespace vantu
