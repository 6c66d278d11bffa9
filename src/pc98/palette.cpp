// FIXME: placeholder until this module is built.
#include "src/pc98/palette.h"

namespace vantu {

const PaletteTable GreyPalette{};
void pal_set_entry(uint8_t, uint8_t, uint8_t, uint8_t) {}
void pal_load(const PaletteTable&) {}
void pal_set_entry_scaled(uint8_t, int16_t, uint8_t, uint8_t, uint8_t) {}
void pal_load_scaled(int16_t, const PaletteTable&) {}

} // namespace vantu
