// The framing screen: the reading frame placed over the preview of the bed.
//
// The preview shows the whole bed, one screen dot per 16 bed units (1/64 mm):
// the bed's x axis runs up the screen, its y axis to the right. The cursor keys
// move the frame, SHIFT and the cursor keys size it, ROLL-UP and ROLL-DOWN change
// the resolution (both axes together, keeping their ratio); the info panel shows
// the numbers, and Return is refused while the output would not fit its drive.
#pragma once

#include <cstdint>
#include <string>

#include "src/driver/scan_settings.h"

namespace vantu {

struct FramingView {
    uint16_t scale_shift = 4;   // bed units to screen dots
    uint16_t x_ratio = 8000;    // x resolution relative to itself, in 1/8000
    uint32_t y_ratio = 8000;    // y resolution relative to x, in 1/8000 (32 bits: up to 64:1)
    uint16_t zoom = 1024;       // x resolution in steps of 8000/2048 dots per metre
    uint16_t bed_width = BED_WIDTH;
    uint16_t bed_length = BED_LENGTH;
    uint16_t step = 16;         // move and size step, 1/64 mm
    uint32_t free_space = 0;    // bytes available for the output
};

// Runs the framing screen over the picture on the graphics screen. The frame,
// the image size and the resolutions (unit 0) are left in `frame` and `geometry`
// whatever the way out; the frame's start offsets in pixels go to `mode`.
// Returns 0 when the user confirmed with Return, -1 when the user aborted with ESC.
int16_t framing_run(uint32_t free_space, ScanMode* mode, ImageGeometry* geometry, FrameArea* frame, OutputSpec* output);
// The key loop: changes `frame`, `geometry` and view->zoom in place. Returns 0
// (Return accepted) or -1 (ESC); it has no other way out.
int16_t framing_loop(ImageGeometry* geometry, FramingView* view, FrameArea* frame, OutputSpec* output);
// A frame chosen without the screen (--frame): the image size from its lengths
// and the start offsets into `mode`, as a framing screen confirmed over that
// frame leaves them. Returns the estimated output size in bytes, for the caller
// to hold against the free space.
uint32_t framing_take(ScanMode* mode, ImageGeometry* geometry, const FrameArea& frame, OutputSpec* output);
// The reason line's text when the output would not fit: the bytes it needs
// and the bytes free.
std::string room_reason(uint32_t needed, uint32_t free_space);
// lo if v < lo compared as signed 16-bit values, else hi if v > hi compared
// unsigned, else v. So a value pushed below 0 comes back to lo.
uint16_t clamp_range(uint16_t v, uint16_t lo, uint16_t hi);
// Pixels along an axis: (length x resolution) / 64000, length in 1/64 mm and
// resolution in dots per metre, taken as 16 bits.
uint16_t len_to_pixels(uint16_t length, uint16_t resolution);

} // namespace vantu
