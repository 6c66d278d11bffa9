// The analog palette of the virtual PC-98.
#include "machine/palette.h"

namespace vantu::machine {

Palette::Palette()
{
    // The standard colours: entries 0-7 the eight colours at level 7, 8 grey,
    // 9-15 the bright colours; bit 0 blue, bit 1 red, bit 2 green.
    for (unsigned i = 0; i < 16; ++i) {
        const uint8_t on = i < 8 ? 7 : 15;
        m_entries[i] = {static_cast<uint8_t>(i & 2 ? on : 0), static_cast<uint8_t>(i & 4 ? on : 0),
                        static_cast<uint8_t>(i & 1 ? on : 0)};
    }
    m_entries[8] = {4, 4, 4};
}

void Palette::attach(PortBus& bus)
{
    for (uint16_t port : {index_port, green_port, red_port, blue_port})
        bus.claim(port, port, this);
}

uint8_t Palette::in8(uint16_t port)
{
    const Entry& e = m_entries[m_index];
    switch (port) {
    case index_port: return m_index;
    case green_port: return e.green;
    case red_port: return e.red;
    case blue_port: return e.blue;
    default: return 0xFF;
    }
}

void Palette::out8(uint16_t port, uint8_t value)
{
    Entry& e = m_entries[m_index];
    const auto level = static_cast<uint8_t>(value & 0x0F);
    switch (port) {
    case index_port: m_index = level; break;
    case green_port: e.green = level; break;
    case red_port: e.red = level; break;
    case blue_port: e.blue = level; break;
    default: break;
    }
}

} // namespace vantu::machine
