// The framing screen: the reading frame placed over the preview of the bed.
#pragma once

#include <cstdint>

#include "src/driver/scan_settings.h"

namespace vantu {

struct FramingView {
    uint16_t scale_shift = 4;   // bed units to screen dots
    uint16_t x_ratio = 8000;    // x resolution relative to itself, in 1/8000
    uint16_t y_ratio = 8000;    // y resolution relative to x
    uint16_t zoom = 1024;       // x resolution in steps of 8000/2048 dots per metre
    uint16_t bed_width = BED_WIDTH;
    uint16_t bed_length = BED_LENGTH;
    uint16_t step = 16;         // move and size step, 1/64 mm
    uint32_t free_space = 0;    // bytes available for the output
};

// 0 confirmed with Return, -1 aborted with ESC.
int16_t framing_run(uint32_t free_space, ScanMode* mode, ImageGeometry* geometry, FrameArea* frame, OutputSpec* output);
int16_t framing_loop(ImageGeometry* geometry, FramingView* view, FrameArea* frame, OutputSpec* output);
uint16_t clamp_range(uint16_t v, uint16_t lo, uint16_t hi);
uint16_t len_to_pixels(uint16_t length, uint16_t resolution);

} // namespace vantu
