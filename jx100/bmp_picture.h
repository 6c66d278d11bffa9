// Windows and OS/2 BMP pictures, uncompressed: 1, 4 and 8 bits per pixel with
// a palette, 24 bits (blue, green, red), 16 and 32 bits with the default or
// given channel masks (an alpha mask composes over white).
#pragma once

#include <optional>

#include "jx100/bed_picture.h"
#include "jx100/picture_file.h"

namespace vantu::jx100 {

// Reads the BMP picture at the start of `file`. Its header is checked before
// anything is decoded: the info header one of 12, 40, 52, 56, 108 or 124 bytes,
// one plane, width at least 1, height not 0 (negative: rows from the top) and
// not -2^31, both allowed by picture_size_allowed, compression none, channel
// masks (16 and 32 bits) or channel masks with alpha, and a pixel data offset
// behind the header and palette and at most 16 MiB beyond them. Palette
// entries the file does not hold are black; 32-bit pixels without an alpha
// mask are opaque. The last row's padding may be missing. nullopt when the
// header is out of those bounds, the picture does not fit in memory, or the
// file ends before its last pixel.
std::optional<BedPicture> read_bmp_picture(PictureFile& file);

} // namespace vantu::jx100
