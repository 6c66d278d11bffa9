// The layout of the BMP file: sizes of its headers, palette and pixel rows.
//
// Shared by the BMP writer and the output-size estimate, so that the estimate
// is exactly the size of the file the writer makes.
#pragma once

#include <cstdint>

namespace vantu {

inline constexpr uint32_t BMP_FILE_HEADER_BYTES = 14;  // "BM", file size, reserved, pixel offset
inline constexpr uint32_t BMP_INFO_HEADER_BYTES = 40;  // the BITMAPINFOHEADER
inline constexpr uint32_t BMP_GREY_PALETTE_BYTES = 1024; // 256 entries of blue, green, red, 0

// True for the grey tones (bit 0x0100 set: 257 and 771), which are written
// with one byte per pixel and the 256-level grey palette.
bool bmp_tone_is_grey(uint16_t tone);
// 1 for the grey tones, 3 (blue, green, red) for colour.
uint32_t bmp_bytes_per_pixel(uint16_t tone);
// 1024 for the grey tones, 0 for colour.
uint32_t bmp_palette_bytes(uint16_t tone);
// Bytes of one stored row: the pixels of the row, padded to a multiple of 4.
uint32_t bmp_stride(uint16_t tone, uint16_t width);
// The whole file: headers, palette and height rows of stride bytes (never
// more than 0xFFFFFFFF: a larger figure is given as 0xFFFFFFFF).
uint32_t bmp_file_bytes(uint16_t tone, uint16_t width, uint16_t height);

} // namespace vantu
