// The graphics display controller, a uPD7220 subset.
#include "machine/gdc.h"

#include <algorithm>

namespace vantu::machine {

namespace {

constexpr uint8_t CMD_CSRW = 0x49; // cursor position
constexpr uint8_t CMD_FIGS = 0x4C; // figure parameters
constexpr uint8_t CMD_FIGD = 0x6C; // draw the figure
constexpr uint8_t FIGURE_RECTANGLE = 0x40; // FIGS type bit R
// A plane has 16384 words of 16 dots, so byte offsets within it run from 0 to 32767.
constexpr uint32_t WORD_MASK = 0x3FFF;     // word within a plane
constexpr uint32_t PLANE_BITS = 0x3C000;   // bits 14-17 of the word address

// One dot step per direction 0..7: 0 down, then turning toward the right.
constexpr int STEP_X[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int STEP_Y[8] = {1, 1, 0, -1, -1, -1, 0, 1};

// The plane that word address bits 14-15 select: 0 the E000 plane, then A800, B000, B800.
unsigned plane_of(uint32_t ead) { return ((ead >> 14) + 3) & 3; }

} // namespace

// Bytes written to the two ports take effect immediately, and figures go straight into the planes.
// Only the time a figure would take is simulated: m_drawing_ends_us and m_fifo_bytes exist so that
// status() can report a busy controller.
Gdc::Gdc(Planes& planes, const RetraceClock& clock) : m_planes(planes), m_clock(clock) {}

void Gdc::attach(PortBus& bus)
{
    bus.claim(status_port, status_port, this);
    bus.claim(command_port, command_port, this);
}

// Worked out from the clock at each read. Once the drawing time has passed, the stored byte count
// no longer matters and the FIFO reads as empty.
uint8_t Gdc::status() const
{
    const bool drawing = m_clock.now_us() < m_drawing_ends_us;
    const unsigned queued = drawing ? m_fifo_bytes : 0;
    uint8_t s = 0;
    if (queued == 0)
        s |= status_fifo_empty;
    if (queued >= fifo_entries)
        s |= status_fifo_full;
    if (drawing)
        s |= status_drawing;
    if (m_clock.in_retrace())
        s |= status_vsync;
    return s;
}

uint8_t Gdc::in8(uint16_t port)
{
    // Port 0xA2 would read figure data back, which no figure here produces.
    return port == status_port ? status() : 0xFF;
}

void Gdc::out8(uint16_t port, uint8_t value)
{
    // Counted before the byte is acted on, so a FIGD is judged by the figure before it. On an idle
    // controller the count is set to 0 first, and the new figure starts with an empty queue.
    note_fifo_byte();
    if (port == command_port)
        command(value);
    else if (port == status_port)
        parameter(value);
}

uint16_t Gdc::pattern() const { return static_cast<uint16_t>(m_pram[8] | (m_pram[9] << 8)); }

// The count only grows while drawing, up to fifo_entries; it isn't drained step by step but
// returns to 0 with the first byte after the drawing ends.
void Gdc::note_fifo_byte()
{
    if (m_clock.now_us() < m_drawing_ends_us)
        m_fifo_bytes = std::min(m_fifo_bytes + 1, fifo_entries);
    else
        m_fifo_bytes = 0;
}

void Gdc::command(uint8_t c)
{
    // Each command ends the parameters of the one before, finished or not; after a command that
    // takes none, parameter bytes are ignored.
    m_param_index = 0;
    m_taking = Taking::Nothing;
    if ((c & 0xE4) == 0x20) { // WDAT: 001T T0MM
        m_mode = static_cast<DrawMode>(c & 3);
    } else if ((c & 0xF0) == 0x70) { // PRAM from byte c & 15
        m_taking = Taking::Pram;
        m_pram_address = c & 0x0F;
    } else if (c == CMD_CSRW) {
        m_taking = Taking::Cursor;
    } else if (c == CMD_FIGS) {
        m_taking = Taking::Figure;
        m_figure = Figure{};
        // These are the values of parameters left out: DC 0, D and D2 8, D1 and DM 0x3FFF, low
        // byte first. FIGS thus drops whatever an earlier figure had set.
        m_figure_bytes = {0, 0, 8, 0, 8, 0, 0xFF, 0x3F, 0xFF, 0x3F};
    } else if (c == CMD_FIGD) {
        draw_figure();
    }
}

void Gdc::parameter(uint8_t p)
{
    const unsigned index = m_param_index++;
    switch (m_taking) {
    case Taking::Pram:
        m_pram[m_pram_address] = p;
        // The address wraps from 15 to 0, so a long run of bytes goes on from the start of the
        // parameter RAM.
        m_pram_address = (m_pram_address + 1) & 0x0F;
        break;
    case Taking::Cursor:
        // Each byte replaces only its own bits, so a shortened CSRW keeps the rest of the old
        // address. Bytes 50, 40, 30 (hex) give address 0x4050 and dot 3.
        if (index == 0)
            m_ead = (m_ead & ~0xFFu) | p;
        else if (index == 1)
            m_ead = (m_ead & ~0xFF00u) | (static_cast<uint32_t>(p) << 8);
        else if (index == 2) {
            m_ead = (m_ead & 0xFFFFu) | (static_cast<uint32_t>(p & 3) << 16);
            m_dot = p >> 4;
        }
        break;
    case Taking::Figure: figure_parameter(index, p); break;
    case Taking::Nothing: break;
    }
}

void Gdc::figure_parameter(unsigned index, uint8_t p)
{
    if (index == 0) {
        m_figure.direction = p & 7;
        m_figure.type = p & 0xF8;
        return;
    }
    // Parameters 1 to 10 fill the ten bytes; further ones are ignored.
    if (index > m_figure_bytes.size())
        return;
    m_figure_bytes[index - 1] = p;
    auto field = [&](unsigned i) {
        return static_cast<uint16_t>((m_figure_bytes[i] | (m_figure_bytes[i + 1] << 8)) & 0x3FFF);
    };
    // All fields are rebuilt after each byte, so a figure may be drawn after any number of
    // parameters. D bytes 2C and 01 (hex) give 300.
    m_figure.dc = field(0); // bit 14 of the DC word is the graphics-drawing flag, which changes nothing here
    m_figure.d = field(2);
    m_figure.d2 = field(4);
    m_figure.d1 = field(6);
    m_figure.dm = field(8);
}

// Draws up to four sides, each turned two directions from the last: starting at 0 they run down,
// right, up and left. A side draws its dot before stepping, so each corner belongs to the side
// that starts there. With D 9 and D2 4, four sides make 26 dots and end on the starting dot. Other
// figure types leave the planes, cursor and timing alone.
void Gdc::draw_figure()
{
    if (!(m_figure.type & FIGURE_RECTANGLE))
        return;
    uint8_t* plane = m_planes.plane(plane_of(m_ead));
    const uint32_t plane_bits = m_ead & PLANE_BITS;
    uint32_t word = m_ead & WORD_MASK;
    int dot = m_dot;
    const uint16_t pattern_bits = pattern();
    // DC 3 gives all four sides and 0 gives one; larger values are held at four.
    const unsigned sides = std::min<unsigned>(m_figure.dc, 3) + 1;
    uint64_t dots = 0;
    for (unsigned side = 0; side < sides; ++side) {
        const unsigned length = side % 2 == 0 ? m_figure.d : m_figure.d2;
        const unsigned dir = (m_figure.direction + 2 * side) & 7;
        for (unsigned i = 0; i < length; ++i) {
            // The pattern restarts from its least significant bit on each side.
            const bool bit = (pattern_bits >> (i & 15)) & 1;
            // Dots 0-7 lie in the word's first byte and 8-15 in its second, with the leftmost dot
            // in the top bit.
            uint8_t& byte = plane[2 * word + (dot >> 3)];
            const uint8_t mask = static_cast<uint8_t>(0x80 >> (dot & 7));
            switch (m_mode) {
            case DrawMode::Replace: byte = static_cast<uint8_t>(bit ? byte | mask : byte & ~mask); break;
            case DrawMode::Complement: byte = static_cast<uint8_t>(bit ? byte ^ mask : byte); break;
            case DrawMode::Clear: byte = static_cast<uint8_t>(bit ? byte & ~mask : byte); break;
            case DrawMode::Set: byte = static_cast<uint8_t>(bit ? byte | mask : byte); break;
            }
            dot += STEP_X[dir];
            if (dot > 15) {
                dot = 0;
                ++word;
            } else if (dot < 0) {
                dot = 15;
                --word;
            }
            // The mask is applied on each step, even a sideways one, so a word number that ran
            // below 0 or past the end comes back inside the same plane before it is next used.
            word = (word + static_cast<uint32_t>(STEP_Y[dir] * static_cast<int>(words_per_line))) & WORD_MASK;
        }
        dots += length;
    }
    // The cursor stays where the figure ended, in the same plane, so another figure can continue
    // from there without a new CSRW.
    m_ead = plane_bits | word;
    m_dot = static_cast<uint8_t>(dot);
    const uint64_t now = m_clock.now_us();
    // Each dot costs one microsecond, and a figure begun while another is running is added behind
    // it: at time 100 with an end at 150, 26 more dots make 176.
    m_drawing_ends_us = std::max(now, m_drawing_ends_us) + dots;
}

} // namespace vantu::machine
