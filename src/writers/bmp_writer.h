// The BMP writer: 24-bit colour or 8-bit grey, rows bottom-up.
#pragma once

#include <cstdint>

#include "src/driver/scan_settings.h"

namespace vantu {

// Writes the output file from the banks, under a temporary name that is put in
// place (replacing a regular file of that name) once the file is whole (see
// OutputFile), reading every
// pass's banks from the last to the first and each from its end, which gives
// the bitmap's bottom-up rows; each bank is deleted once read. Colour (tone
// 4099) is 24-bit blue, green, red; the grey tones (257, and 771 mixed from the
// three passes) are 8-bit with the 256-level grey palette. A file that cannot be
// created or written in full, buffers that cannot be obtained, or banks that do
// not hold the picture are reported ("画像ファイル %s が書き込めません."): the
// incomplete file and this run's banks are removed and the program ends (255).
void bmp_write(ImageGeometry geometry, OutputSpec output, uint16_t bank_count, const BankTable* table);

} // namespace vantu
