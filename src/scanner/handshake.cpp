// FIXME: placeholder until this module is built.
#include "src/scanner/handshake.h"

namespace vantu {

void scn_set_ports(uint16_t, uint16_t) {}
void scn_send_byte(uint16_t) {}
void scn_send_word(uint16_t) {}
void scn_send_command(uint8_t) {}
uint16_t scn_read_reply() { return 0; }
uint16_t scn_read_word() { return 0; }
void scn_cancel() {}
int16_t scn_attach() { return 128; }
int16_t scn_release() { return 0; }
bool scn_timed_out() { return false; }
bool scn_attached() { return false; }

} // namespace vantu
