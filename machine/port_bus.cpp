/*
 * Fills and clears the port table that the bus's inline look-ups read, and gives devices a 16-bit
 * read made of two byte reads.
 */
#include "machine/port_bus.h"

namespace vantu::machine {

uint16_t PortDevice::in16(uint16_t port)
{
    uint8_t low = in8(port);
    uint8_t high = in8(static_cast<uint16_t>(port + 1));
    return static_cast<uint16_t>(low | (high << 8));
}

void PortBus::claim(uint16_t first, uint16_t last, PortDevice* device)
{
    // A range ending at 0xFFFF would never end with a 16-bit counter, which wraps to 0.
    for (uint32_t p = first; p <= last; ++p) {
        std::unique_ptr<Page>& page = m_pages[p >> 8];
        if (!page)
            page = std::make_unique<Page>(); // every port of it unanswered
        (*page)[p & 0xFF] = device;
    }
}

void PortBus::release(PortDevice* device)
{
    for (std::unique_ptr<Page>& page : m_pages) {
        if (!page)
            continue;
        for (PortDevice*& d : *page)
            if (d == device)
                d = nullptr;
    }
}

} // namespace vantu::machine
