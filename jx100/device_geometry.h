// Where a scanning device's pixels lie on the bed, and what part of the bed a
// pass asks the device for. Pure arithmetic, kept apart from the device itself
// (sane_bed.h) so that it can be checked on its own.
//
// The bed is 100 mm across (x) by 160 mm along (y); its origin is the device's
// own scan-area origin. A pass of Tx dots and Ly lines per bed needs the bed
// lines [first, first + count), that is y in [first x 160 / Ly, (first +
// count) x 160 / Ly) mm, over the whole width. A device scan at x_dpi by y_dpi
// whose first pixel begins at (left_mm, top_mm) puts pixel k of a row at
// [left_mm + k x 25.4 / x_dpi, left_mm + (k + 1) x 25.4 / x_dpi) mm, and row r
// likewise along y.
#pragma once

#include <cstdint>

#include "jx100/bed_sampler.h"
#include "jx100/bed_source.h"

namespace vantu::jx100 {

inline constexpr double BED_WIDTH_MM = 100.0;  // across the bed (x)
inline constexpr double BED_LENGTH_MM = 160.0; // along the bed (y)
inline constexpr double MM_PER_INCH = 25.4;

// One device scan as the device took it.
struct DeviceScan {
    double x_dpi = 0;             // pixels per inch across (above 0)
    double y_dpi = 0;             // rows per inch along (above 0)
    double left_mm = 0;           // where the first pixel of a row begins, in mm from the origin
    double top_mm = 0;            // where the first row begins, in mm from the origin
    uint32_t pixels_per_line = 0; // pixels of a row
    uint32_t rows = 0;            // rows the scan delivers at most
};

// The part of the bed a pass needs, in mm: y from top_mm to bottom_mm (within
// the bed), x the whole width. Empty (bottom_mm <= top_mm) when the pass lies
// wholly beyond the bed.
struct BedSpan {
    double top_mm = 0;
    double bottom_mm = 0;
};
BedSpan pass_span(const BedWindow& window);

// The dots per inch a pass asks for across (x) and along (y).
double wanted_x_dpi(const BedWindow& window);
double wanted_y_dpi(const BedWindow& window);

// The geometry of a device scan against the dot grid of `window` (exact to
// about 1/65536 of a dpi and 1/65536 mm).
SourceGeometry device_geometry(const DeviceScan& scan, const BedWindow& window);

} // namespace vantu::jx100
