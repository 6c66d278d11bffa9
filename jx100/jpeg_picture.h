// JPEG pictures, read with libjpeg: grey, colour (YCbCr or RGB) and CMYK
// (inverted as Adobe writes it, or not), baseline or progressive.
#pragma once

#include <optional>

#include "jx100/bed_picture.h"
#include "jx100/picture_file.h"

namespace vantu::jx100 {

// Reads the JPEG picture at the start of `file`. Its size is checked against
// picture_size_allowed before any pixel is decoded. nullopt when libjpeg finds
// the file damaged, the picture is too large or does not fit in memory, or the
// file ends before its end marker (libjpeg would fill the rest with grey).
std::optional<BedPicture> read_jpeg_picture(PictureFile& file);

} // namespace vantu::jx100
