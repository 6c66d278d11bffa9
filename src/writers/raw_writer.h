// The RGB/Q0 writer and its FAL header file.
#pragma once

#include <cstdint>
#include <string>

#include "src/driver/scan_settings.h"

namespace vantu {

void raw_write(ImageGeometry geometry, OutputSpec output, uint16_t bank_count, const BankTable* table);
// The FAL name: the output name cut at the last "." of its last component, + ".FAL".
std::string fal_file_name(const std::string& output_name);

} // namespace vantu
