// The scan passes: scanner lines resampled into image lines, stored in banks,
// drawn live, with progress messages and ESC.
#pragma once

#include <cstdint>

#include "src/driver/scan_settings.h"
#include "src/scanner/command_block.h"

namespace vantu {

// Each returns 0 (complete), 24 (ESC) or -1 (the scanner stopped answering).
int16_t scan_loop_normal(ScanMode mode, ImageGeometry geometry, ScanRatios ratios, PreviewView view, OutputSpec output);
int16_t scan_loop_high(ScanMode mode, ImageGeometry geometry, ScanRatios ratios, PreviewView view, OutputSpec output);

void pass_announce(uint16_t pass);
void pass_progress(uint16_t pass, uint16_t height, uint16_t n);

} // namespace vantu
