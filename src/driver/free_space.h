// The free space offered to the framing screen: the room of the three temporary
// directories' drives, bounded by the output drive's room less one cluster.
#pragma once

#include <array>
#include <cstdint>

namespace vantu {

// min(F1 + F2 + F3, FO - CO when FO > CO, else FO); the sum saturates at
// 0xFFFFFFFF. Each directory counts its drive's free bytes once, also when two
// or three lie on the same drive.
uint32_t framing_free_space(const std::array<uint32_t, 3>& temp_free, uint32_t output_free, uint16_t output_cluster);

} // namespace vantu
