// Device pixels placed on the bed by their real positions in millimetres.
#include "jx100/device_geometry.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace vantu::jx100 {

namespace {

constexpr double FIXED_ONE = 65536.0; // resolutions are taken in 1/65536 dpi, as SANE's fixed values

// One axis: `cells` cells over `bed_mm`, pixels at `dpi` from `start_mm`.
//
// With the resolution as rn / 65536 dpi (rn whole), the unit is 1 / (10 rn N)
// mm for N cells: a pixel (25.4 / dpi mm) is 254 x 65536 x N units and a cell
// (bed_mm / N mm) is 10 x bed_mm x rn units. Both are divided by their common
// divisor, the origin rounded to the nearest unit.
SourceAxis axis(double dpi, double start_mm, uint32_t pixels, uint32_t cells, double bed_mm)
{
    const uint64_t rn = static_cast<uint64_t>(std::max(1.0, std::llround(dpi * FIXED_ONE) * 1.0));
    const uint64_t n = std::max<uint32_t>(cells, 1);
    const uint64_t pixel = 254ull * 65536ull * n;
    const uint64_t cell = static_cast<uint64_t>(std::llround(10.0 * bed_mm)) * rn;
    const uint64_t g = std::gcd(pixel, cell);
    SourceAxis a;
    a.pixel = pixel / g;
    a.cell = cell / g;
    a.origin = std::llround(start_mm * 10.0 * static_cast<double>(rn) * static_cast<double>(n) / static_cast<double>(g));
    a.pixels = pixels;
    return a;
}

} // namespace

BedSpan pass_span(const BedWindow& window)
{
    const double line_mm = BED_LENGTH_MM / std::max<uint32_t>(window.lines, 1);
    BedSpan s;
    s.top_mm = std::min(BED_LENGTH_MM, window.first_line * line_mm);
    s.bottom_mm = std::min(BED_LENGTH_MM, (static_cast<double>(window.first_line) + window.line_count) * line_mm);
    return s;
}

double wanted_x_dpi(const BedWindow& window) { return window.dots * MM_PER_INCH / BED_WIDTH_MM; }
double wanted_y_dpi(const BedWindow& window) { return window.lines * MM_PER_INCH / BED_LENGTH_MM; }

SourceGeometry device_geometry(const DeviceScan& scan, const BedWindow& window)
{
    return {axis(scan.x_dpi, scan.left_mm, scan.pixels_per_line, window.dots, BED_WIDTH_MM),
            axis(scan.y_dpi, scan.top_mm, scan.rows, window.lines, BED_LENGTH_MM)};
}

} // namespace vantu::jx100
