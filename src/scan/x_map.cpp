// Building the x map of the scan passes.
#include "src/scan/x_map.h"

#include <algorithm>

namespace vantu {

XMap x_map_build(const ScanMode& mode, uint16_t width, const ScanRatios& ratios, XMapKind kind, DotOrder order)
{
    XMap map;
    map.index.resize(width);
    if (kind == XMapKind::Bilinear)
        map.fraction.resize(width);

    const uint32_t xs = ratios.xs;
    const uint32_t xr = std::max<uint32_t>(ratios.xr, 1);
    // Entry i is output dot i (or W - 1 - i), which stands at q = that dot (or
    // W - 1 - that dot when mirrored): the two reversals cancel.
    const bool mirror = (mode.mode_flags & MODE_MIRROR) != 0;
    const bool reversed = mirror != (order == DotOrder::Backward);
    uint32_t q = reversed ? width - 1u : 0u;
    for (uint32_t k = 0; k < width; ++k) {
        const uint32_t x = mode.start_x + q;
        if (kind == XMapKind::Nearest) {
            const uint32_t dot = (x * xs) / xr;
            map.index[k] = static_cast<uint16_t>(std::min<uint32_t>(dot, X_MAP_LAST_NEAREST));
        } else {
            const uint32_t t = (x * 255u * xs) / xr;
            map.index[k] = static_cast<uint16_t>(std::min<uint32_t>(t / 255u, X_MAP_LAST_BILINEAR));
            map.fraction[k] = static_cast<uint8_t>(t % 255u);
        }
        q = reversed ? q - 1u : q + 1u;
    }
    return map;
}

} // namespace vantu
