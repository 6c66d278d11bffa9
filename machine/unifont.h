// Glyphs for the text screen from GNU Unifont (Debian's unifont package):
// unifont_jp.hex for the Japanese forms, unifont.hex for the rest, both read
// from VANTU_UNIFONT_DIR the first time a glyph is asked for.
#pragma once

#include <array>
#include <cstdint>

namespace vantu::machine {

// One glyph of 16 lines; bit 15 of a line is its leftmost dot. A glyph 8 dots
// wide uses bits 15-8.
struct Glyph {
    uint8_t width = 0;              // 8 or 16 dots; 0 when the font has no glyph
    std::array<uint16_t, 16> rows{}; // the lines, top first
};

// The glyph of a code point; nullptr when the fonts have none for it (or
// cannot be read).
const Glyph* unifont_glyph(uint32_t code_point);

} // namespace vantu::machine
