// The x map: for every output dot, the scanner dot it is taken from (and, for
// the bilinear passes, the weight of the next scanner dot).
//
// Built once per call of the passes, so that the per-dot work of every line is
// table look-ups. Output dot k stands at position X = start offset x + q, with
// q running 0 .. W - 1 (or W - 1 .. 0 when the picture is mirrored), and maps
// to scanner dot X xs / xr in 32-bit unsigned arithmetic. The map is laid out
// in the order the line is stored in: dot 0 first, or dot W - 1 first for BMP
// output, so that a line is made in store order and goes to the bank as it is.
#pragma once

#include <cstdint>
#include <vector>

#include "src/driver/scan_settings.h"
#include "src/scanner/command_block.h"

namespace vantu {

enum class XMapKind {
    Nearest,  // the scanner dot at or before the position
    Bilinear, // that dot and a weight 0..254 (out of 255) for the next one
};

enum class DotOrder {
    Forward,  // entry i is output dot i (RGB and Q0 output, and nothing stored)
    Backward, // entry i is output dot W - 1 - i (BMP output, rows from the last dot)
};

struct XMap {
    std::vector<uint16_t> index;   // scanner dot of each entry's output dot
    std::vector<uint8_t> fraction; // weight of the next scanner dot (bilinear only, else empty)
};

// The highest scanner dot a map entry may name: the nearest map may use the
// line's extra byte (800); the bilinear map reads index + 1, so it stops at 799.
inline constexpr uint16_t X_MAP_LAST_NEAREST = 800;
inline constexpr uint16_t X_MAP_LAST_BILINEAR = 799;

// Builds the map for `width` output dots, laid out in `order`, from the mode's
// mirror flag and start offset x and the ratios xs / xr. An entry beyond the scanner line (a frame off
// the bed) is held at the last dot above, so no look-up leaves the 801-byte
// line; an xr of 0 is taken as 1. Never fails.
XMap x_map_build(const ScanMode& mode, uint16_t width, const ScanRatios& ratios, XMapKind kind, DotOrder order);

} // namespace vantu
