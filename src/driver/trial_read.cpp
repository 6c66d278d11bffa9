// FIXME: placeholder until this module is built.
#include "src/driver/trial_read.h"

namespace vantu {

int16_t trial_read(uint16_t, uint16_t, uint16_t) { return -1; }

} // namespace vantu
