// A scanner that answers with the fuzzer's bytes, and the machine seam it
// sits behind.
//
// FuzzScanner serves the card's ports from the input: every status read takes
// the next byte as the status, every data read the next byte (a 16-bit read
// two); writes are taken and dropped. Once the input is used up the status
// reads 0x00 (nothing waiting) and data reads 0, so every wait for a reply or
// a word runs out.
//
// FuzzSeam is the virtual PC-98 for everything else (display, planes,
// keyboard), with a retrace count that also advances with the scanner's port
// accesses, so a wait that runs out does so within a few thousand of them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fuzz/virtual_pc98.h"
#include "machine/pc98_machine.h"
#include "machine/seam.h"

namespace vantu::fuzz {

class FuzzScanner {
public:
    void serve(const uint8_t* data, std::size_t size)
    {
        m_data = data;
        m_size = size;
        m_pos = 0;
    }
    uint8_t in8(uint16_t port)
    {
        (void)port;
        return next();
    }
    uint16_t in16(uint16_t port)
    {
        uint16_t lo = in8(port);
        return static_cast<uint16_t>(lo | (in8(port) << 8));
    }

private:
    uint8_t next() { return m_pos < m_size ? m_data[m_pos++] : 0; }

    const uint8_t* m_data = nullptr; // the bytes to serve
    std::size_t m_size = 0;          // how many
    std::size_t m_pos = 0;           // the next one
};

class FuzzSeam final : public machine::Seam {
public:
    static constexpr uint16_t first_port = 0x00D0; // the card's ports, first..last
    static constexpr uint16_t last_port = 0x00D3;
    static constexpr uint64_t accesses_per_retrace = 8;

    FuzzSeam() : m_machine(fuzz_machine_options()) { machine::install_seam(this); }
    ~FuzzSeam() override { machine::install_seam(nullptr); }
    FuzzSeam(const FuzzSeam&) = delete;
    FuzzSeam& operator=(const FuzzSeam&) = delete;

    FuzzScanner& scanner() { return m_scanner; }
    // Port accesses of the card so far.
    uint64_t card_accesses() const { return m_card_accesses; }

    uint8_t in8(uint16_t port) override
    {
        if (!card(port))
            return m_machine.in8(port);
        ++m_card_accesses;
        return m_scanner.in8(port);
    }
    uint16_t in16(uint16_t port) override
    {
        if (!card(port))
            return m_machine.in16(port);
        ++m_card_accesses;
        return m_scanner.in16(port);
    }
    void out8(uint16_t port, uint8_t value) override
    {
        if (!card(port))
            return m_machine.out8(port, value);
        ++m_card_accesses;
    }
    void int18(machine::BiosRegs& regs) override { m_machine.int18(regs); }
    uint8_t* plane(unsigned index) override { return m_machine.plane(index); }
    uint8_t* text_codes() override { return m_machine.text_codes(); }
    uint8_t* text_attributes() override { return m_machine.text_attributes(); }
    uint8_t bios_byte(uint32_t address) override { return m_machine.bios_byte(address); }
    uint64_t retrace_count() override { return m_machine.retrace_count() + m_card_accesses / accesses_per_retrace; }

private:
    static bool card(uint16_t port) { return port >= first_port && port <= last_port; }

    machine::Pc98Machine m_machine; // display, planes, keyboard
    FuzzScanner m_scanner;          // behind the card's ports
    uint64_t m_card_accesses = 0;   // port accesses of the card so far
};

} // namespace vantu::fuzz
