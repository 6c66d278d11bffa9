// Display switches (INT 18h and the mode port 0x6A).
#pragma once

#include <cstdint>

namespace vantu {

void disp_graphics_mode(uint8_t a, uint8_t b, uint8_t c); // INT 18h 42h, CH = a | b | c
void disp_analog_mode(uint8_t value);                      // one write to port 0x6A
void disp_graphics_on();                                   // INT 18h 40h
void disp_graphics_off();                                  // INT 18h 41h
void disp_text_on();                                       // INT 18h 0Ch
void disp_text_off();                                      // INT 18h 0Dh

} // namespace vantu
