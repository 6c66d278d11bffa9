// The nearest-dot and bilinear line resampling of the scan passes.
#include "src/scan/line_resample.h"

namespace vantu {

void resample_nearest(const uint8_t* line, const XMap& map, uint16_t width, uint8_t* out)
{
    const uint16_t* index = map.index.data();
    for (uint32_t i = 0; i < width; ++i)
        out[i] = line[index[i]];
}

void resample_bilinear(const uint8_t* a, const uint8_t* b, uint8_t fy, const XMap& map, uint16_t width,
                       BlendEntry* blend, uint8_t* out)
{
    const uint32_t wa = fy;
    const uint32_t wb = 255u - fy;
    int32_t v = static_cast<int32_t>(a[0] * wa + b[0] * wb);
    for (std::size_t x = 0; x < BLEND_ENTRIES; ++x) {
        const int32_t next = static_cast<int32_t>(a[x + 1] * wa + b[x + 1] * wb);
        blend[x] = {255 * v, next - v};
        v = next;
    }

    const uint16_t* index = map.index.data();
    const uint8_t* fraction = map.fraction.data();
    for (uint32_t i = 0; i < width; ++i) {
        const BlendEntry& e = blend[index[i]];
        out[i] = static_cast<uint8_t>(static_cast<uint32_t>(e.base + e.slope * fraction[i]) / 65025u);
    }
}

} // namespace vantu
