// The I/O wait port 0x5F: a write only takes time (the access itself, one tick
// of the clock); its value is not kept. Reads give 0xFF.
#pragma once

#include <cstdint>

#include "machine/port_bus.h"

namespace vantu::machine {

class WaitPort final : public PortDevice {
public:
    static constexpr uint16_t port = 0x5F; // I/O wait

    // Claims port 0x5F.
    void attach(PortBus& bus) { bus.claim(port, port, this); }

    uint8_t in8(uint16_t) override { return 0xFF; }
    void out8(uint16_t, uint8_t) override {}
};

} // namespace vantu::machine
