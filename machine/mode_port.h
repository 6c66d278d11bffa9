// The display mode port 0x6A: writing 1 selects the 16-colour analog mode,
// writing 0 the 8-colour mode; other values set flip-flops that change nothing
// on this machine. The screen is always shown through the analog palette; the
// mode is kept so that it can be looked at.
#pragma once

#include <cstdint>

#include "machine/port_bus.h"

namespace vantu::machine {

class ModePort final : public PortDevice {
public:
    static constexpr uint16_t port = 0x6A; // mode flip-flop register 2

    // Claims port 0x6A.
    void attach(PortBus& bus) { bus.claim(port, port, this); }

    uint8_t in8(uint16_t) override { return 0xFF; } // write-only
    void out8(uint16_t, uint8_t value) override;

    bool analog() const { return m_analog; }

private:
    bool m_analog = false; // 16-colour analog mode selected
};

} // namespace vantu::machine
