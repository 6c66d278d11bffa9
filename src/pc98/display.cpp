// FIXME: placeholder until this module is built.
#include "src/pc98/display.h"

namespace vantu {

void disp_graphics_mode(uint8_t, uint8_t, uint8_t) {}
void disp_analog_mode(uint8_t) {}
void disp_graphics_on() {}
void disp_graphics_off() {}
void disp_text_on() {}
void disp_text_off() {}

} // namespace vantu
