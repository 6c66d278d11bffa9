// The scanner command block: resolution steps, area, depth, colour, brightness,
// z mode, flag byte and "go".
//
// scan_parameters() turns the scan settings into the block and into the ratios
// between the scanner's resolution and the one asked for; scn_send_parameters()
// sends the block as one fixed sequence of ESC commands, after which the scanner
// starts sending data blocks.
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
// The scanner's 26 steps, T = R x H / 25, from 100 up to 800 dots per 10 cm.
extern const std::array<ResolutionStep, 26> ResolutionSteps;

inline constexpr uint16_t STEP_LAST = 25;      // the finest step, 800 dots per 10 cm
inline constexpr uint16_t STEP_HIGH_LOW = 15;  // "qh": the step 400 ...
inline constexpr uint16_t STEP_HIGH_HIGH = 25; // ... and the step 800

// Commands of the block, in the order they are sent.
inline constexpr uint8_t CMD_RESOLUTION_R = 'R'; // x R, y R (2 bytes each)
inline constexpr uint8_t CMD_RESOLUTION_H = 'H'; // x H, y H (1 byte each)
inline constexpr uint8_t CMD_AREA = 'A';         // x start, y start, x count, y count (2 bytes each)
inline constexpr uint8_t CMD_DEPTH = 'D';        // bits per sample
inline constexpr uint8_t CMD_COLOUR = 'C';       // 0 one channel, 1 three channels
inline constexpr uint8_t CMD_BRIGHTNESS = 'L';   // signed, -3..+3
inline constexpr uint8_t CMD_Z_MODE = 'Z';       // z mode
inline constexpr uint8_t CMD_FLAGS = 'B';        // flag byte
inline constexpr uint8_t CMD_GO = 'G';           // start scanning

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

// Fills the block and the ratios from the settings; touches no port, never
// fails. The steps are searched in ResolutionSteps and then chosen by the
// quality code (fixed step, every step, or only 400 and 800); the y count is cut
// to the lines left on the bed after the y start. A fixed step above 25 is taken
// as 25, and a requested resolution below 10 dots per metre (xr or yr 0) is
// divided as if it were 10, so no setting can index past the table or divide by
// zero; the ratios keep the values as computed.
void scan_parameters(ScanMode mode, ImageGeometry geometry, ScanCommandBlock* block, ScanRatios* ratios);
// Sends the 37 bytes of ESC R, H, A, D, C, L, Z, B, G through scn_send_byte and
// returns 0. Reads nothing; a link that times out on the way sends nothing more
// (scn_timed_out() tells).
int16_t scn_send_parameters(ScanCommandBlock block);

} // namespace vantu
