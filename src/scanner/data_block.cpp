// FIXME: placeholder until this module is built.
#include "src/scanner/data_block.h"

namespace vantu {

uint16_t scn_read_block(uint16_t, BlockStatus*, uint8_t*) { return 0; }

} // namespace vantu
