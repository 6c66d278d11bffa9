// The four graphics planes of the virtual PC-98.
#include "machine/planes.h"

namespace vantu::machine {

uint8_t Planes::dot(unsigned x, unsigned y) const
{
    const std::size_t at = 80 * y + x / 8;
    const unsigned shift = 7 - x % 8;
    uint8_t v = 0;
    for (unsigned k = 0; k < plane_count; ++k)
        v = static_cast<uint8_t>(v | (((m_planes[k][at] >> shift) & 1) << k));
    return v;
}

} // namespace vantu::machine
