// Binary PNM pictures: P5 (grey) and P6 (red, green, blue), one or two bytes
// per sample (most significant first) by their maximum sample value.
#pragma once

#include <optional>

#include "jx100/bed_picture.h"
#include "jx100/picture_file.h"

namespace vantu::jx100 {

// Reads the PNM picture at the start of `file`. The header must be strictly of
// the form: "P5" or "P6", then width, height and maximum sample value as
// decimal numbers, each after white space or comments ("#" to the line end),
// the maximum followed by exactly one white-space byte, all within 64 KiB.
// Width and height must be allowed by picture_size_allowed, the maximum within
// 1..65535. Samples of maximum 65535 keep their high byte; those of any other
// maximum are stretched to 0..255 (rounded), a sample above the maximum counting
// as the maximum. nullopt when the header is not of that form, the picture is
// too large or does not fit in memory, or the file ends before its last sample.
std::optional<BedPicture> read_pnm_picture(PictureFile& file);

} // namespace vantu::jx100
