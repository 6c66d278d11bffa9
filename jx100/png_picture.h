// PNG pictures, read with libpng: every bit depth and colour type, interlaced
// or not; transparency (alpha or a transparent colour) is composed over white
// and 16-bit samples keep their high byte.
#pragma once

#include <optional>

#include "jx100/bed_picture.h"
#include "jx100/picture_file.h"

namespace vantu::jx100 {

// Reads the PNG picture at the start of `file`. Its size is checked against
// picture_size_allowed before any pixel is decoded. nullopt when libpng finds
// the file damaged, the picture is too large or does not fit in memory, or
// the file ends before its last chunk (IEND).
std::optional<BedPicture> read_png_picture(PictureFile& file);

} // namespace vantu::jx100
