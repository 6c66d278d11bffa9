// The I/O port bus of the virtual PC-98.
//
// Each device claims its own port addresses when it is attached. A port nobody
// answers reads 0xFF (a 16-bit read 0xFFFF) and ignores writes, as on a real bus.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace vantu::machine {

class PortDevice {
public:
    virtual ~PortDevice() = default;
    virtual uint8_t in8(uint16_t port) = 0;
    virtual void out8(uint16_t port, uint8_t value) = 0;
    // A 16-bit read: by default the byte of `port` low, the byte of port + 1 high.
    virtual uint16_t in16(uint16_t port);
};

class PortBus {
public:
    // The device answers every port from first to last (inclusive).
    void claim(uint16_t first, uint16_t last, PortDevice* device);
    void release(PortDevice* device);

    // Asked on every port access of the program, so kept inline.
    uint8_t in8(uint16_t port)
    {
        PortDevice* d = find(port);
        return d ? d->in8(port) : 0xFF;
    }
    uint16_t in16(uint16_t port)
    {
        PortDevice* d = find(port);
        return d ? d->in16(port) : 0xFFFF;
    }
    void out8(uint16_t port, uint8_t value)
    {
        if (PortDevice* d = find(port))
            d->out8(port, value);
    }

private:
    // The devices of 256 consecutive ports (one high byte of the address).
    using Page = std::array<PortDevice*, 256>;

    // The device that answers `port`, or null. Two look-ups in place of a
    // search: the bus is asked on every port access of the program.
    PortDevice* find(uint16_t port) const
    {
        const Page* page = m_pages[port >> 8].get();
        return page != nullptr ? (*page)[port & 0xFF] : nullptr;
    }

    std::array<std::unique_ptr<Page>, 256> m_pages; // port address -> device, by high byte; a page exists once claimed
};

} // namespace vantu::machine
