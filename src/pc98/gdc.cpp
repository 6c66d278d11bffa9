// FIXME: placeholder until this module is built.
#include "src/pc98/gdc.h"

namespace vantu {

uint16_t gdc_draw_flag = 0;
void gdc_wait_fifo() {}
void gdc_command(uint8_t) {}
void gdc_param(uint8_t) {}
void gdc_param_word(uint16_t) {}
void gdc_wait_idle() {}
void gdc_wait_vsync() {}
void gdc_wait_vsyncs(uint16_t) {}
void gdc_init_draw_flag() {}
void gdc_set_pattern(uint16_t) {}
void gdc_set_cursor(uint16_t, uint16_t) {}
void gdc_rectangle(uint16_t, uint16_t) {}

} // namespace vantu
