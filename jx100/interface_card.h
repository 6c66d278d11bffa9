// The scanner's interface card: four I/O ports on the bus.
//
//   base      read: the status byte of the scanner; write: the control value
//             (0x80 attach, 0x81 the data byte is ready, 0x00 idle)
//   base + 2  write: the data byte (latched until control 0x81 hands it over);
//             read 8 bits: a reply or trailing byte; read 16 bits: a data word
//   base + 1, base + 3: no register; they read 0xFF
// With no scanner plugged in, the status reads 0x00, the data port 0x00, and
// every write is lost.
#pragma once

#include <cstdint>

#include "machine/port_bus.h"

namespace vantu::jx100 {

class ScannerModel;

inline constexpr uint8_t CONTROL_ATTACH = 0x80; // control: begin an attach
inline constexpr uint8_t CONTROL_READY = 0x81;  // control: the latched data byte is ready
inline constexpr uint8_t CONTROL_IDLE = 0x00;   // control: idle

class InterfaceCard final : public machine::PortDevice {
public:
    // The card at ports base .. base + 3; `scanner` (may be null: unplugged)
    // must outlive the card.
    InterfaceCard(uint16_t base, ScannerModel* scanner);

    uint8_t in8(uint16_t port) override;
    void out8(uint16_t port, uint8_t value) override;
    uint16_t in16(uint16_t port) override;

private:
    uint16_t m_base;          // status/control port; the data port is m_base + 2
    ScannerModel* m_scanner;  // the scanner on the cable, or null
    uint8_t m_latch = 0;      // data register: the last byte written to the data port
};

} // namespace vantu::jx100
