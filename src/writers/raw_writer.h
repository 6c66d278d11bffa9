// The RGB/Q0 writer and its FAL header file.
#pragma once

#include <cstdint>
#include <string>

#include "src/driver/scan_settings.h"

namespace vantu {

// Writes the headerless raw file: W x H pixels of red, green, blue, the first
// line first, grey as three equal bytes; then the FAL header file beside it
// (fal_file_name). Each is written under a temporary name and both are put in
// place (replacing regular files of those names) once both are whole (see
// OutputFile). Every pass's banks are read from the
// first to the last, each from its first byte, and deleted once read. A file
// that cannot be created or written in full (raw or FAL), buffers that cannot
// be obtained, banks that do not hold the picture, or a FAL name that is the
// output name itself are reported ("画像ファイル %s が書き込めません."): both
// files, as far as written, and this run's banks are removed and the program
// ends (255).
void raw_write(ImageGeometry geometry, OutputSpec output, uint16_t bank_count, const BankTable* table);
// The FAL name: the output name cut at the last "." of its last component, + ".FAL"
// (the whole name + ".FAL" when that component has no "."); same directory.
std::string fal_file_name(const std::string& output_name);

} // namespace vantu
