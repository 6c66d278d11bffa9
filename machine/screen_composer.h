// Composes what the screen shows: the graphics planes through the palette,
// the text screen over them.
//
// Graphics: each dot's pixel value selects a palette entry; each 4-bit
// component c is shown as c x 17. Graphics switched off show black. Text (when
// shown): each visible cell draws its glyph's dots in the attribute's colour,
// each component 0 or 255; blank cells let the graphics through. Reverse video
// inverts the cell's dots, underline adds its bottom line, blinking is drawn
// steady, a cell without the visible bit is not drawn. A full-width character
// is drawn from the left half of its glyph in its left cell and from the right
// half in its right cell (a glyph only 8 dots wide is centred on the two). A
// character the fonts lack is drawn as a box. The text cursor is not drawn.
#pragma once

#include "machine/palette.h"
#include "machine/planes.h"
#include "machine/screen_picture.h"
#include "machine/text_screen.h"

namespace vantu::machine {

// Whether each layer is shown.
struct Layers {
    bool graphics = false; // INT 18h 40h / 41h
    bool text = true;      // INT 18h 0Ch / 0Dh
};

void compose_screen(const Planes& planes, const Palette& palette, const TextScreen& text, Layers layers,
                    ScreenPicture& out);

} // namespace vantu::machine
