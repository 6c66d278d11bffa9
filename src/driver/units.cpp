// FIXME: placeholder until this module is built.
#include "src/driver/units.h"

namespace vantu {

uint32_t unit_convert(uint16_t, uint32_t v, uint16_t) { return v; }
std::pair<uint16_t, uint32_t> unit_pack(uint16_t, uint32_t v, uint16_t to) { return {to, v}; }

} // namespace vantu
