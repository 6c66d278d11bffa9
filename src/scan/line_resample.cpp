// The nearest-dot and bilinear line resampling of the scan passes.
#include "src/scan/line_resample.h"

namespace vantu {

void resample_nearest(const uint8_t* line, const XMap& map, uint16_t width, uint8_t* out)
{
    const uint16_t* index = map.index.data();
    for (uint32_t k = 0; k < width; ++k)
        out[k] = line[index[k]];
}

void resample_bilinear(const uint8_t* a, const uint8_t* b, uint8_t fy, const XMap& map, uint16_t width,
                       uint32_t* blend, uint8_t* out)
{
    const uint32_t wa = fy;
    const uint32_t wb = 255u - fy;
    for (std::size_t x = 0; x < BLEND_ENTRIES; ++x)
        blend[x] = a[x] * wa + b[x] * wb;

    const uint16_t* index = map.index.data();
    const uint8_t* fraction = map.fraction.data();
    for (uint32_t k = 0; k < width; ++k) {
        const uint32_t x = index[k];
        const uint32_t f = fraction[k];
        out[k] = static_cast<uint8_t>((blend[x] * (255u - f) + blend[x + 1] * f) / 65025u);
    }
}

} // namespace vantu
