// The graphics display controller, a uPD7220 subset, at ports 0xA0 and 0xA2.
//
// Port 0xA0 reads the status and takes parameters, port 0xA2 takes commands.
// Commands understood: WDAT 001TT0MM (only its drawing mode MM: replace,
// complement, clear, set; its data parameters are not written), PRAM 0x70-0x7F
// (parameter RAM from the given byte; bytes 8 and 9 are the line pattern),
// CSRW 0x49 (cursor word address and dot address), FIGS 0x4C (figure
// parameters) and FIGD 0x6C (draw). Only rectangle figures are drawn; other
// figure types and other commands change nothing.
//
// A GDC word address selects its plane with bits 14-15: 0 is the E000 plane
// (pixel bit 3), 1 A800, 2 B000, 3 B800; bits 0-13 are the word within the
// plane, 40 words per line, dot address 0 the leftmost dot of a word. A figure
// that runs off the screen wraps inside its plane's 16K words, as the address
// counter does.
//
// Drawing takes 1 us per dot of clock time. While a figure is being drawn the
// status shows "drawing", and bytes written meanwhile fill the 16-entry FIFO
// (they take effect at once, since the drawing is already in memory).
#pragma once

#include <array>
#include <cstdint>

#include "machine/planes.h"
#include "machine/port_bus.h"
#include "machine/retrace_clock.h"

namespace vantu::machine {

class Gdc final : public PortDevice {
public:
    static constexpr uint16_t status_port = 0xA0;  // status (read), parameters (write)
    static constexpr uint16_t command_port = 0xA2; // commands (write)

    static constexpr uint8_t status_fifo_full = 0x02;  // no room for another byte
    static constexpr uint8_t status_fifo_empty = 0x04; // every byte taken
    static constexpr uint8_t status_drawing = 0x08;    // a figure is being drawn
    static constexpr uint8_t status_vsync = 0x20;      // vertical retrace

    static constexpr unsigned fifo_entries = 16;      // bytes the FIFO holds
    static constexpr unsigned words_per_line = 40;    // pitch: sixteen-dot words per line

    // How a figure's pattern bits change the dots.
    enum class DrawMode : uint8_t {
        Replace = 0,    // the dot becomes the pattern bit
        Complement = 1, // a 1 bit inverts the dot
        Clear = 2,      // a 1 bit clears the dot
        Set = 3,        // a 1 bit sets the dot
    };

    Gdc(Planes& planes, const RetraceClock& clock);

    // Claims ports 0xA0 and 0xA2.
    void attach(PortBus& bus);

    uint8_t in8(uint16_t port) override;
    void out8(uint16_t port, uint8_t value) override;

    // The status byte as a read would give it now.
    uint8_t status() const;
    // Clock time (us) at which the figure being drawn is finished.
    uint64_t drawing_ends_us() const { return m_drawing_ends_us; }

    DrawMode draw_mode() const { return m_mode; }
    // The line pattern: parameter RAM bytes 8 (low) and 9 (high).
    uint16_t pattern() const;
    // The drawing position: 18-bit word address and dot address 0..15.
    uint32_t cursor_address() const { return m_ead; }
    uint8_t cursor_dot() const { return m_dot; }

private:
    // The command whose parameters are being taken.
    enum class Taking : uint8_t { Nothing, Pram, Cursor, Figure };

    // Figure parameters as FIGS leaves them.
    struct Figure {
        uint8_t direction = 0; // DIR, 0..7 (0 is down the screen)
        uint8_t type = 0;      // figure type bits of the first FIGS byte (0x40 rectangle)
        uint16_t dc = 0;       // DC, 14 bits
        uint16_t d = 8;        // D, 14 bits
        uint16_t d2 = 8;       // D2, 14 bits
        uint16_t d1 = 0x3FFF;  // D1, 14 bits
        uint16_t dm = 0x3FFF;  // DM, 14 bits
    };

    void command(uint8_t c);
    void parameter(uint8_t p);
    void figure_parameter(unsigned index, uint8_t p);
    void draw_figure();
    void note_fifo_byte();

    Planes& m_planes;                // the memory the figures draw into
    const RetraceClock& m_clock;     // retrace and drawing time
    Taking m_taking = Taking::Nothing; // what the next parameter belongs to
    unsigned m_param_index = 0;      // parameters taken since the command
    std::array<uint8_t, 16> m_pram{}; // parameter RAM
    uint8_t m_pram_address = 0;      // next parameter RAM byte to load
    uint32_t m_ead = 0;              // EAD: execute word address, 18 bits
    uint8_t m_dot = 0;               // dAD: dot address within the word, 0..15
    DrawMode m_mode = DrawMode::Replace; // drawing mode of the last WDAT
    Figure m_figure;                 // parameters of the next figure
    std::array<uint8_t, 10> m_figure_bytes{}; // DC, D, D2, D1, DM as sent, low byte first
    uint64_t m_drawing_ends_us = 0;  // end of the figure being drawn
    unsigned m_fifo_bytes = 0;       // bytes written while the current figure is being drawn
};

} // namespace vantu::machine
