// The I/O port bus of the virtual PC-98.
//
// Each device claims its own port addresses when it is attached. A port nobody
// answers reads 0xFF (a 16-bit read 0xFFFF) and ignores writes, as on a real bus.
#pragma once

#include <cstdint>
#include <map>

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

    uint8_t in8(uint16_t port);
    uint16_t in16(uint16_t port);
    void out8(uint16_t port, uint8_t value);

private:
    PortDevice* find(uint16_t port) const;
    std::map<uint16_t, PortDevice*> m_ports; // port address -> device that claimed it
};

} // namespace vantu::machine
