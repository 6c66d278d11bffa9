// A seam that passes every call on to another seam (usually the virtual
// PC-98). Test seams derive from it and override only the calls they watch.
#pragma once

#include "machine/seam.h"

namespace vantu::testing {

class ForwardingSeam : public machine::Seam {
public:
    explicit ForwardingSeam(machine::Seam& to) : m_to(to) {}

    uint8_t in8(uint16_t port) override { return m_to.in8(port); }
    uint16_t in16(uint16_t port) override { return m_to.in16(port); }
    void out8(uint16_t port, uint8_t value) override { m_to.out8(port, value); }
    void int18(machine::BiosRegs& regs) override { m_to.int18(regs); }
    uint8_t* plane(unsigned index) override { return m_to.plane(index); }
    uint8_t* text_codes() override { return m_to.text_codes(); }
    uint8_t* text_attributes() override { return m_to.text_attributes(); }
    uint8_t bios_byte(uint32_t address) override { return m_to.bios_byte(address); }
    uint64_t retrace_count() override { return m_to.retrace_count(); }

protected:
    machine::Seam& m_to; // every call goes on to this seam
};

} // namespace vantu::testing
