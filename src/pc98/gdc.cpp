// The graphics display controller (uPD7220): commands, parameters, the
// status waits, the line pattern, the cursor and the rectangle figure.
#include "src/pc98/gdc.h"

#include "machine/seam.h"

namespace vantu {

namespace {

constexpr uint8_t GDC_PRAM_FROM_8 = 0x78; // load parameter RAM from byte 8 (line pattern)
constexpr uint8_t GDC_CSRW = 0x49;        // cursor position
constexpr uint8_t GDC_FIGS = 0x4C;        // figure parameters
constexpr uint8_t GDC_FIGD = 0x6C;        // draw the figure
constexpr uint8_t FIGURE_RECTANGLE = 0x40; // FIGS type: rectangle, direction 0
constexpr uint16_t RECTANGLE_TURNS = 3;   // DC of a rectangle
constexpr uint16_t RECTANGLE_D1 = 0xFFFF; // D1 of a rectangle
constexpr uint8_t DRAW_FLAG_BIT = 0x04;   // bit of the BIOS byte 0000:054D
constexpr uint16_t WORDS_PER_LINE = 40;   // sixteen-dot words of one line

uint8_t status() { return machine::IoPort{GDC_STATUS}.in<uint8_t>(); }

} // namespace

uint16_t gdc_draw_flag = 0;

void gdc_wait_fifo()
{
    while (status() & GDC_FIFO_FULL) {
    }
}

void gdc_command(uint8_t command)
{
    gdc_wait_fifo();
    machine::IoPort{GDC_COMMAND}.out<uint8_t>(command);
}

void gdc_param(uint8_t parameter)
{
    gdc_wait_fifo();
    machine::IoPort{GDC_STATUS}.out<uint8_t>(parameter);
}

void gdc_param_word(uint16_t parameter)
{
    gdc_param(static_cast<uint8_t>(parameter & 0xFF));
    gdc_param(static_cast<uint8_t>(parameter >> 8));
}

void gdc_wait_idle()
{
    machine::IoPort{IO_WAIT}.out<uint8_t>(0);
    for (;;) {
        uint8_t s = status();
        if ((s & GDC_FIFO_EMPTY) && !(s & GDC_DRAWING))
            return;
    }
}

void gdc_wait_vsync()
{
    while (status() & GDC_VSYNC) {
    }
    while (!(status() & GDC_VSYNC)) {
    }
}

void gdc_wait_vsyncs(uint16_t count)
{
    for (uint16_t i = 0; i < count; ++i)
        gdc_wait_vsync();
}

void gdc_init_draw_flag()
{
    gdc_draw_flag = (machine::seam().bios_byte(machine::bios_gdc_flags_address) & DRAW_FLAG_BIT) ? 0x4000 : 0;
}

void gdc_set_pattern(uint16_t pattern)
{
    gdc_command(GDC_PRAM_FROM_8);
    gdc_param_word(pattern);
}

void gdc_set_cursor(uint16_t x, uint16_t y)
{
    gdc_command(GDC_CSRW);
    gdc_param_word(static_cast<uint16_t>(WORDS_PER_LINE * y + x / 16));
    gdc_param(static_cast<uint8_t>((x % 16) << 4));
}

void gdc_rectangle(uint16_t w1, uint16_t h1)
{
    gdc_command(GDC_FIGS);
    gdc_param(FIGURE_RECTANGLE);
    gdc_param_word(static_cast<uint16_t>(gdc_draw_flag | RECTANGLE_TURNS));
    gdc_param_word(h1);
    gdc_param_word(w1);
    gdc_param_word(RECTANGLE_D1);
    gdc_param_word(h1);
    gdc_command(GDC_FIGD);
}

} // namespace vantu
