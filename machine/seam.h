// The one seam between the program and the hardware it runs on.
//
// The program's code (src/) reaches the PC-98 and the scanner card only through
// this interface: 8-bit input and output and 16-bit input on I/O ports, the
// keyboard/CRT BIOS (INT 18h), the four graphics planes, the text memory and the
// BIOS work area. The virtual PC-98 (machine/) implements it; tests put a
// recorder or a fake in its place with install_seam().
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace vantu::machine {

// Registers of an INT 18h call; AH (high byte of ax) holds the function number.
struct BiosRegs {
    uint16_t ax = 0; // accumulator: AH function, results in AX
    uint16_t bx = 0; // base register
    uint16_t cx = 0; // count register: CH carries the graphics mode of function 42h
    uint16_t dx = 0; // data register
};

inline constexpr std::size_t plane_bytes = 32000; // 80 bytes x 400 lines
inline constexpr std::size_t plane_count = 4;     // A800, B000, B800, E000
inline constexpr std::size_t text_bytes = 4000;   // 80 x 25 cells, 2 bytes each
inline constexpr uint32_t bios_gdc_flags_address = 0x054D; // BIOS work-area byte 0000:054D

class Seam {
public:
    virtual ~Seam() = default;

    virtual uint8_t in8(uint16_t port) = 0;
    virtual uint16_t in16(uint16_t port) = 0; // low half from port, high half from port + 1
    virtual void out8(uint16_t port, uint8_t value) = 0;

    // Keyboard and CRT BIOS, INT 18h.
    virtual void int18(BiosRegs& regs) = 0;

    // Graphics plane k (0 A800 bit 0, 1 B000 bit 1, 2 B800 bit 2, 3 E000 bit 3):
    // plane_bytes bytes, 80 per line, leftmost dot in bit 7.
    virtual uint8_t* plane(unsigned index) = 0;
    // Text memory: character codes (segment A000) and attributes (segment A200),
    // text_bytes each, two bytes per cell.
    virtual uint8_t* text_codes() = 0;
    virtual uint8_t* text_attributes() = 0;

    // One byte of the BIOS work area (linear address below 0x600).
    virtual uint8_t bios_byte(uint32_t address) = 0;

    // Number of vertical retraces begun since the machine started. Reading it is
    // no port access; the scanner link bounds its waits with it.
    virtual uint64_t retrace_count() = 0;
};

namespace detail {
inline Seam* g_seam = nullptr;    // the installed seam (install_seam())
[[noreturn]] void seam_missing(); // the message and abort of a seam used before one is installed
} // namespace detail

// The seam the program uses. install_seam() with nullptr puts back nothing:
// using the seam then is a programming error. Inline: every port access of
// the program goes through it.
inline Seam& seam()
{
    if (detail::g_seam == nullptr)
        detail::seam_missing();
    return *detail::g_seam;
}
void install_seam(Seam* s);

// An I/O port address with width-checked access.
struct IoPort {
    uint16_t address;

    template <typename T> T in() const
    {
        static_assert(std::is_same_v<T, uint8_t> || std::is_same_v<T, uint16_t>,
                      "ports are read 8 or 16 bits wide");
        if constexpr (std::is_same_v<T, uint8_t>)
            return seam().in8(address);
        else
            return seam().in16(address);
    }

    template <typename T> void out(T value) const
    {
        static_assert(std::is_same_v<T, uint8_t>, "ports are written 8 bits wide");
        seam().out8(address, value);
    }
};

} // namespace vantu::machine
