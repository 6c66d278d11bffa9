// The layout of the BMP file: sizes of its headers, palette and pixel rows.
#include "src/writers/bmp_layout.h"

#include "src/driver/scan_settings.h"

namespace vantu {

bool bmp_tone_is_grey(uint16_t tone) { return (tone & 0x0100) != 0; }

uint32_t bmp_bytes_per_pixel(uint16_t tone) { return bmp_tone_is_grey(tone) ? 1 : 3; }

uint32_t bmp_palette_bytes(uint16_t tone) { return bmp_tone_is_grey(tone) ? BMP_GREY_PALETTE_BYTES : 0; }

uint32_t bmp_stride(uint16_t tone, uint16_t width)
{
    uint32_t row = bmp_bytes_per_pixel(tone) * width;
    // Adding 3 and clearing the low two bits rounds up to a multiple of 4: a colour row of 5
    // pixels has 15 bytes, and 18 becomes 16.
    return (row + 3) & ~uint32_t{3};
}

uint32_t bmp_file_bytes(uint16_t tone, uint16_t width, uint16_t height)
{
    // Summed in 64 bits, because 65535 colour rows of 196608 bytes exceed 32 bits and would wrap
    // before the cap below could apply.
    uint64_t bytes = uint64_t{BMP_FILE_HEADER_BYTES} + BMP_INFO_HEADER_BYTES + bmp_palette_bytes(tone) +
                     uint64_t{bmp_stride(tone, width)} * height;
    return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
}

} // namespace vantu
