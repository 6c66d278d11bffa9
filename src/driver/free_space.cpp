/*
 * Bounds the summed temporary room by what the output drive can take.
 */
#include "src/driver/free_space.h"

#include "host/files.h"

namespace vantu {

uint32_t framing_free_space(const std::array<uint32_t, 3>& temp_free, uint32_t output_free, uint16_t output_cluster)
{
    uint32_t fo = output_free;
    // Guards the unsigned subtraction against wrapping: 1000 bytes free with a 1024-byte cluster
    // stays 1000.
    if (fo > output_cluster)
        fo -= output_cluster;
    uint32_t temp_total = host::saturating_add(host::saturating_add(temp_free[0], temp_free[1]), temp_free[2]);
    return temp_total < fo ? temp_total : fo;
}

} // namespace vantu
