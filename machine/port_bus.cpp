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
    for (uint32_t p = first; p <= last; ++p)
        m_ports[static_cast<uint16_t>(p)] = device;
}

void PortBus::release(PortDevice* device)
{
    for (auto it = m_ports.begin(); it != m_ports.end();) {
        if (it->second == device)
            it = m_ports.erase(it);
        else
            ++it;
    }
}

PortDevice* PortBus::find(uint16_t port) const
{
    auto it = m_ports.find(port);
    return it == m_ports.end() ? nullptr : it->second;
}

uint8_t PortBus::in8(uint16_t port)
{
    PortDevice* d = find(port);
    return d ? d->in8(port) : 0xFF;
}

uint16_t PortBus::in16(uint16_t port)
{
    PortDevice* d = find(port);
    return d ? d->in16(port) : 0xFFFF;
}

void PortBus::out8(uint16_t port, uint8_t value)
{
    if (PortDevice* d = find(port))
        d->out8(port, value);
}

} // namespace vantu::machine
