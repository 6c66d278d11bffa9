// The scanner command block: resolution steps, area, depth, colour, brightness,
// z mode, flag byte and "go".
#pragma once

#include <array>
#include <cstdint>

#include "src/driver/scan_settings.h"

namespace vantu {

struct ResolutionStep {
    uint16_t t; // dots per 10 cm
    uint8_t r;  // R code
    uint8_t h;  // H code
};
extern const std::array<ResolutionStep, 26> ResolutionSteps;

struct ScanCommandBlock {
    uint16_t x_r = 0;      // x resolution code R
    uint16_t y_r = 0;      // y resolution code R
    uint16_t x_h = 0;      // x resolution code H (low byte sent)
    uint16_t y_h = 0;      // y resolution code H (low byte sent)
    int8_t brightness = 0; // brightness setting - 3
    uint8_t z_mode = 0;    // z mode, unchanged
    uint8_t data_depth = 0; // bits per sample
    uint8_t colour = 0;    // 0 one channel, 1 three channels
    uint8_t flags = 0;     // low byte of the mode flags
    uint16_t x_start = 0;  // always 0
    uint16_t y_start = 0;  // first line to read
    uint16_t x_count = 0;  // dots per line
    uint16_t y_count = 0;  // lines to read
};

struct ScanRatios {
    uint16_t xs = 0; // T of the x step
    uint16_t xr = 0; // requested x resolution / 10
    uint16_t ys = 0; // T of the y step
    uint16_t yr = 0; // requested y resolution / 10
};

void scan_parameters(ScanMode mode, ImageGeometry geometry, ScanCommandBlock* block, ScanRatios* ratios);
// Sends the 37 bytes of ESC R, H, A, D, C, L, Z, B, G; returns 0.
int16_t scn_send_parameters(ScanCommandBlock block);

} // namespace vantu
