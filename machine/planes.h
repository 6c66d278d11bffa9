// The four graphics planes of the virtual PC-98.
//
// Each plane holds one bit of every dot's 4-bit pixel value: plane 0 (segment
// A800) bit 0, plane 1 (B000) bit 1, plane 2 (B800) bit 2, plane 3 (E000)
// bit 3. A plane is 32 KB of memory, 16384 GDC words, of which the first 32000
// bytes are shown: 80 bytes per line, 400 lines, the leftmost dot in bit 7.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "machine/seam.h"

namespace vantu::machine {

inline constexpr std::size_t plane_memory_bytes = 0x8000; // 16K GDC words per plane
inline constexpr unsigned screen_width = 640;             // dots per line
inline constexpr unsigned screen_height = 400;            // lines

class Planes {
public:
    // Plane k (0..3; higher numbers wrap), plane_memory_bytes long.
    uint8_t* plane(unsigned k) { return m_planes[k & 3].data(); }
    const uint8_t* plane(unsigned k) const { return m_planes[k & 3].data(); }
    // The 4-bit pixel value of dot (x, y); x < 640, y < 400.
    uint8_t dot(unsigned x, unsigned y) const;

private:
    std::array<std::array<uint8_t, plane_memory_bytes>, plane_count> m_planes{}; // A800, B000, B800, E000
};

} // namespace vantu::machine
