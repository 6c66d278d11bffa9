// Display switches: the CRT BIOS (INT 18h) and the mode port 0x6A.
#include "src/pc98/display.h"

#include "machine/seam.h"

namespace vantu {

namespace {

constexpr uint16_t MODE_PORT = 0x6A; // display mode flip-flops

// Calls INT 18h with the function in AH and CX as given.
void crt_bios(uint8_t function, uint16_t cx = 0)
{
    machine::BiosRegs regs;
    regs.ax = static_cast<uint16_t>(function << 8);
    regs.cx = cx;
    machine::seam().int18(regs);
}

} // namespace

void disp_graphics_mode(uint8_t a, uint8_t b, uint8_t c)
{
    crt_bios(0x42, static_cast<uint16_t>((a | b | c) << 8));
}

void disp_analog_mode(uint8_t value) { machine::IoPort{MODE_PORT}.out<uint8_t>(value); }

void disp_graphics_on() { crt_bios(0x40); }

void disp_graphics_off() { crt_bios(0x41); }

void disp_text_on() { crt_bios(0x0C); }

void disp_text_off() { crt_bios(0x0D); }

} // namespace vantu
