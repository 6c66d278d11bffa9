// Three bytes per pixel from three planes: the colour rows of both writers.
//
// The BMP writer puts blue, green, red from banks read backwards, the RGB/Q0
// writer red, green, blue from banks read forwards; both are this one loop,
// sixteen pixels at a time where the processor has SSE2 (with byte shuffles
// where it has SSSE3).
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/driver/vector_unit.h"
#include "src/writers/pixel_reader.h"

namespace vantu {

// Writes count pixels of three bytes at out: pixel i is first[k], second[k],
// third[k] with k = i (forward) or k = count - 1 - i (backward). Writes exactly
// 3 x count bytes; out must not overlap the planes.
void interleave_three(const uint8_t* first, const uint8_t* second, const uint8_t* third, std::size_t count,
                      ReadOrder order, uint8_t* out);

// interleave_three with at most `unit` (a unit above the available one is
// taken as the available one), so that every way of computing it can be checked.
void interleave_three(const uint8_t* first, const uint8_t* second, const uint8_t* third, std::size_t count,
                      ReadOrder order, uint8_t* out, VectorUnit unit);

} // namespace vantu
