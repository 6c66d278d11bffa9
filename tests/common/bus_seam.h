// A machine seam made of a port bus and a simulated retrace clock only, for
// tests of the scanner link against the scanner model.
//
// Every port access ticks the clock by 1 us, as the virtual PC-98 does in
// simulated time; the GDC status port 0xA0 shows the retrace bit 0x20 during
// the retrace; every other port goes to the bus. Writes to the scanner's data
// port are recorded.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "machine/port_bus.h"
#include "machine/retrace_clock.h"
#include "machine/seam.h"

namespace vantu::testing {

class BusSeam final : public machine::Seam {
public:
    explicit BusSeam(uint16_t data_port = 0x00D2) : m_data_port(data_port) { machine::install_seam(this); }
    ~BusSeam() override { machine::install_seam(nullptr); }
    BusSeam(const BusSeam&) = delete;
    BusSeam& operator=(const BusSeam&) = delete;

    machine::PortBus bus;                                      // the scanner card claims its ports here
    machine::RetraceClock clock{machine::RetraceClock::Mode::Simulated}; // simulated time
    std::vector<uint8_t> data_writes;                          // bytes written to the data port
    uint64_t accesses = 0;                                     // port accesses so far

    uint8_t in8(uint16_t port) override
    {
        tick();
        if (port == 0xA0)
            return clock.in_retrace() ? 0x20 : 0x00;
        return bus.in8(port);
    }
    uint16_t in16(uint16_t port) override
    {
        tick();
        return bus.in16(port);
    }
    void out8(uint16_t port, uint8_t value) override
    {
        tick();
        if (port == m_data_port)
            data_writes.push_back(value);
        bus.out8(port, value);
    }
    void int18(machine::BiosRegs&) override { tick(); }
    uint8_t* plane(unsigned index) override { return m_planes[index % machine::plane_count].data(); }
    uint8_t* text_codes() override { return m_codes.data(); }
    uint8_t* text_attributes() override { return m_attributes.data(); }
    uint8_t bios_byte(uint32_t) override { return 0; }
    uint64_t retrace_count() override { return clock.retrace_count(); }

    // How many times `value` was written to the data port.
    std::size_t data_writes_of(uint8_t value) const
    {
        std::size_t n = 0;
        for (uint8_t b : data_writes)
            n += b == value;
        return n;
    }

private:
    void tick()
    {
        ++accesses;
        clock.tick();
    }

    uint16_t m_data_port; // the scanner's data port, whose writes are recorded
    std::array<std::array<uint8_t, machine::plane_bytes>, machine::plane_count> m_planes{}; // graphics planes
    std::array<uint8_t, machine::text_bytes> m_codes{};      // text codes
    std::array<uint8_t, machine::text_bytes> m_attributes{}; // text attributes
};

} // namespace vantu::testing
