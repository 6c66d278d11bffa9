// FIXME: placeholder until this module is built.
#include "src/pc98/vram.h"

namespace vantu {

void vram_put_block(uint8_t, uint8_t, const uint8_t*) {}
void vram_clear() {}

} // namespace vantu
