// FIXME: placeholder until this module is built.
#include "src/pc98/keyboard.h"

namespace vantu {

uint16_t kbd_wait_key() { return 0x001B; }
uint16_t kbd_poll_scan_code() { return 0x05; }
uint16_t kbd_shift_state() { return 0; }
void kbd_reset() {}

} // namespace vantu
