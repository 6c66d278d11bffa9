// The graphics display controller (uPD7220) at ports 0xA0 and 0xA2.
#pragma once

#include <cstdint>

namespace vantu {

inline constexpr uint16_t GDC_STATUS = 0xA0;  // status (read), parameters (write)
inline constexpr uint16_t GDC_COMMAND = 0xA2; // commands (write)
inline constexpr uint16_t IO_WAIT = 0x5F;     // I/O wait port
inline constexpr uint8_t GDC_FIFO_FULL = 0x02;
inline constexpr uint8_t GDC_FIFO_EMPTY = 0x04;
inline constexpr uint8_t GDC_DRAWING = 0x08;
inline constexpr uint8_t GDC_VSYNC = 0x20;

// 0x4000 or 0, ORed into the DC parameter of every rectangle.
extern uint16_t gdc_draw_flag;

void gdc_wait_fifo();
void gdc_command(uint8_t command);
void gdc_param(uint8_t parameter);
void gdc_param_word(uint16_t parameter);
void gdc_wait_idle();
void gdc_wait_vsync();
void gdc_wait_vsyncs(uint16_t count);
void gdc_init_draw_flag();
void gdc_set_pattern(uint16_t pattern);
void gdc_set_cursor(uint16_t x, uint16_t y);
void gdc_rectangle(uint16_t w1, uint16_t h1);

} // namespace vantu
