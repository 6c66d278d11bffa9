// The BMP writer: 24-bit colour or 8-bit grey, rows bottom-up.
#pragma once

#include <cstdint>

#include "src/driver/scan_settings.h"

namespace vantu {

// Writes the output file from the banks (deleting each once read). A file that
// cannot be created or written in full is removed, reported, and ends the program (255).
void bmp_write(ImageGeometry geometry, OutputSpec output, uint16_t bank_count, const BankTable* table);

} // namespace vantu
