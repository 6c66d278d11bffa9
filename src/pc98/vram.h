// The four graphics planes.
#pragma once

#include <cstdint>

namespace vantu {

// Writes one 8 x 8 block (64 pixel bytes, row-major, bits 0-3 used) whose
// top-left dot is (8 xb, 8 yb). xb 0..79, yb 0..49 (not checked).
void vram_put_block(uint8_t xb, uint8_t yb, const uint8_t* pixels);
// All four planes to 0.
void vram_clear();

} // namespace vantu
