// The host's own I/O ports, for a real interface card in an x86 Linux machine.
//
// The card's four ports are opened with ioperm(2); reads and writes go straight
// to the hardware with inb, outb and inw.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "machine/port_bus.h"

namespace vantu::jx100 {

// A range of the host's I/O ports that one of its drivers has claimed.
struct PortClaim {
    uint16_t first = 0; // first port
    uint16_t last = 0;  // last port
    std::string owner;  // the name the driver gave it ("dma2")
};
// The first claim in the text of /proc/ioports that overlaps first .. last.
// The windows of a PCI bus ("PCI Bus 0000:00") hold the devices behind them
// (an ISA card's ports among them) and are no claim. A list read without the
// right to see the addresses shows every range as 0000-0000 and holds no claim.
std::optional<PortClaim> overlapping_claim(std::string_view ioports, uint16_t first, uint16_t last);
// "00c0-00df", as /proc/ioports writes a range.
std::string port_range_text(uint16_t first, uint16_t last);

class HostPorts final : public machine::PortDevice {
public:
    // Gains the right to ports base .. base + 3. Before any port is asked
    // for, /proc/ioports is read: a range that overlaps one a driver has
    // claimed gives null, with `claim` set, and nothing is touched. Null also
    // when the right cannot be had (no privilege, ports beyond the range
    // ioperm serves, not an x86 host), with `error` saying why.
    static std::unique_ptr<HostPorts> open(uint16_t base, std::string& error, std::optional<PortClaim>& claim);
    ~HostPorts() override;

    uint8_t in8(uint16_t port) override;
    void out8(uint16_t port, uint8_t value) override;
    uint16_t in16(uint16_t port) override;

private:
    explicit HostPorts(uint16_t base) : m_base(base) {}
    uint16_t m_base; // first of the four ports
};

} // namespace vantu::jx100
