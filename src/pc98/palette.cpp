// The analog palette: entries of 4-bit red, green and blue, and the
// brightness-scaled loading of a table.
#include "src/pc98/palette.h"

#include "machine/seam.h"

namespace vantu {

namespace {

constexpr uint16_t PAL_INDEX = 0xA8; // palette number
constexpr uint16_t PAL_GREEN = 0xAA; // green of the selected entry
constexpr uint16_t PAL_RED = 0xAC;   // red of the selected entry
constexpr uint16_t PAL_BLUE = 0xAE;  // blue of the selected entry

constexpr PaletteTable make_grey_palette()
{
    PaletteTable t{};
    for (std::size_t i = 0; i < t.size(); ++i) {
        auto level = static_cast<uint8_t>(17 * i);
        t[i] = {level, level, level};
    }
    return t;
}

// One component scaled by t fifteenths: the low 16 bits of the product taken
// unsigned, divided by 15, capped at 255.
uint8_t scale_component(uint8_t c, int16_t t)
{
    auto product = static_cast<uint16_t>(c * t);
    uint16_t scaled = product / 15;
    return scaled >= 255 ? 255 : static_cast<uint8_t>(scaled);
}

} // namespace

const PaletteTable GreyPalette = make_grey_palette();

void pal_set_entry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue)
{
    machine::IoPort{PAL_INDEX}.out<uint8_t>(index);
    machine::IoPort{PAL_RED}.out<uint8_t>(static_cast<uint8_t>(red >> 4));
    machine::IoPort{PAL_GREEN}.out<uint8_t>(static_cast<uint8_t>(green >> 4));
    machine::IoPort{PAL_BLUE}.out<uint8_t>(static_cast<uint8_t>(blue >> 4));
}

void pal_load(const PaletteTable& table)
{
    for (std::size_t i = 0; i < table.size(); ++i)
        pal_set_entry(static_cast<uint8_t>(i), table[i][0], table[i][1], table[i][2]);
}

void pal_set_entry_scaled(uint8_t index, int16_t brightness, uint8_t red, uint8_t green, uint8_t blue)
{
    // 16-bit signed arithmetic, truncating toward zero: 0 gives 15, -64 gives 11, -255 gives 0.
    auto t = static_cast<int16_t>(static_cast<int16_t>(brightness + 255) / 17);
    pal_set_entry(index, scale_component(red, t), scale_component(green, t), scale_component(blue, t));
}

void pal_load_scaled(int16_t brightness, const PaletteTable& table)
{
    for (std::size_t i = 0; i < table.size(); ++i)
        pal_set_entry_scaled(static_cast<uint8_t>(i), brightness, table[i][0], table[i][1], table[i][2]);
}

} // namespace vantu
