// The analog palette (ports 0xA8, 0xAA, 0xAC, 0xAE; 4 bits per component).
#pragma once

#include <array>
#include <cstdint>

namespace vantu {

using PaletteTable = std::array<std::array<uint8_t, 3>, 16>; // 16 RGB triples, red first

// Entry i is (17 i, 17 i, 17 i): palette entry i shows grey level i.
extern const PaletteTable GreyPalette;

void pal_set_entry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
void pal_load(const PaletteTable& table);
void pal_set_entry_scaled(uint8_t index, int16_t brightness, uint8_t red, uint8_t green, uint8_t blue);
void pal_load_scaled(int16_t brightness, const PaletteTable& table);

} // namespace vantu
