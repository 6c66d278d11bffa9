// The analog palette: 16 entries of 4-bit green, red and blue.
//
// Port 0xA8 selects the entry, 0xAA, 0xAC and 0xAE set its green, red and blue
// (the low 4 bits of the value). Reading a port gives back what it holds. At
// power-on the entries hold the PC-98's 16 standard colours.
#pragma once

#include <array>
#include <cstdint>

#include "machine/port_bus.h"

namespace vantu::machine {

class Palette final : public PortDevice {
public:
    static constexpr uint16_t index_port = 0xA8; // entry number
    static constexpr uint16_t green_port = 0xAA; // green of the selected entry
    static constexpr uint16_t red_port = 0xAC;   // red of the selected entry
    static constexpr uint16_t blue_port = 0xAE;  // blue of the selected entry

    // One entry's 4-bit components.
    struct Entry {
        uint8_t red = 0;   // 0..15
        uint8_t green = 0; // 0..15
        uint8_t blue = 0;  // 0..15
        bool operator==(const Entry&) const = default;
    };

    Palette();

    // Claims ports 0xA8, 0xAA, 0xAC and 0xAE.
    void attach(PortBus& bus);

    uint8_t in8(uint16_t port) override;
    void out8(uint16_t port, uint8_t value) override;

    const Entry& entry(unsigned i) const { return m_entries[i & 15]; }

private:
    std::array<Entry, 16> m_entries; // the 16 palette registers
    uint8_t m_index = 0;             // entry selected through port 0xA8
};

} // namespace vantu::machine
