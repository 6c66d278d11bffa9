// Output-size estimate and the writers' progress line.
#pragma once

#include <cstdint>

#include "src/driver/scan_settings.h"

namespace vantu {

uint32_t output_size(const ImageGeometry& geometry, const OutputSpec& output);
void writer_progress(uint16_t sets, uint16_t set);

} // namespace vantu
