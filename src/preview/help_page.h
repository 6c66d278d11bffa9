// The help page of the framing screen (HELP key); help_show() is declared with
// the panel in panel.h.
#pragma once

#include "src/pc98/palette.h"
#include "src/preview/panel.h"

namespace vantu {

// Every grey level dark slate (0x33, 0x44, 0x44) for entries 0..7 and
// (0x44, 0x55, 0x55) for 8..15: only bit 3 of a dot stays a little lighter.
inline constexpr PaletteTable HELP_PALETTE = [] {
    PaletteTable table{};
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = i < 8 ? std::array<uint8_t, 3>{0x33, 0x44, 0x44} : std::array<uint8_t, 3>{0x44, 0x55, 0x55};
    return table;
}();

} // namespace vantu
