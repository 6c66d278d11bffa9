// The picture lying on the scanner bed: 8-bit red, green and blue per pixel.
//
// A picture is stretched over the whole bed (its width across the 10 cm, its
// height along the 16 cm), pixel (0, 0) at the bed origin. Pictures are read
// from PNG, JPEG, BMP or binary PNM files; transparency is composed over white,
// 16-bit samples keep their high byte, and EXIF orientation is not applied.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantu::jx100 {

struct BedPicture {
    uint32_t width = 0;       // pixels across the bed (x)
    uint32_t height = 0;      // pixels along the bed (y)
    std::vector<uint8_t> rgb; // red, green, blue per pixel, rows from y = 0, width * height * 3 bytes

    // Channel c (0 red, 1 green, 2 blue) of pixel (x, y); both must lie inside.
    uint8_t at(uint32_t x, uint32_t y, unsigned c) const { return rgb[(std::size_t{y} * width + x) * 3 + c]; }
};

// A white picture of the given size.
BedPicture blank_picture(uint32_t width, uint32_t height);

// Reads the picture file at `path`. nullopt when it cannot be opened, is not a
// PNG, JPEG, BMP or PNM picture, is damaged, or does not fit in memory.
std::optional<BedPicture> load_bed_picture(const std::string& path);

} // namespace vantu::jx100
