// The host's own I/O ports, for a real interface card in an x86 Linux machine.
//
// The card's four ports are opened with ioperm(2); reads and writes go straight
// to the hardware with inb, outb and inw.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "machine/port_bus.h"

namespace vantu::jx100 {

class HostPorts final : public machine::PortDevice {
public:
    // Gains the right to ports base .. base + 3. Null when it cannot (no
    // privilege, ports beyond the range ioperm serves, not an x86 host), with
    // `error` saying why.
    static std::unique_ptr<HostPorts> open(uint16_t base, std::string& error);
    ~HostPorts() override;

    uint8_t in8(uint16_t port) override;
    void out8(uint16_t port, uint8_t value) override;
    uint16_t in16(uint16_t port) override;

private:
    explicit HostPorts(uint16_t base) : m_base(base) {}
    uint16_t m_base; // first of the four ports
};

} // namespace vantu::jx100
