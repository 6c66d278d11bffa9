// The interface card: decoding its four ports for the scanner behind it.
#include "jx100/interface_card.h"

#include "jx100/scanner_model.h"

namespace vantu::jx100 {

namespace {
constexpr uint8_t NO_REGISTER = 0xFF; // what a port of the card without a register reads
}

InterfaceCard::InterfaceCard(uint16_t base, ScannerModel* scanner) : m_base(base), m_scanner(scanner) {}

uint8_t InterfaceCard::in8(uint16_t port)
{
    const uint16_t offset = static_cast<uint16_t>(port - m_base);
    if (offset == 0)
        return m_scanner != nullptr ? m_scanner->status() : 0x00;
    if (offset == 2)
        return m_scanner != nullptr ? m_scanner->read_byte() : 0x00;
    return NO_REGISTER;
}

uint16_t InterfaceCard::in16(uint16_t port)
{
    if (static_cast<uint16_t>(port - m_base) == 2)
        return m_scanner != nullptr ? m_scanner->read_word() : 0x0000;
    return PortDevice::in16(port);
}

void InterfaceCard::out8(uint16_t port, uint8_t value)
{
    const uint16_t offset = static_cast<uint16_t>(port - m_base);
    if (offset == 2) {
        m_latch = value;
        return;
    }
    if (offset != 0 || m_scanner == nullptr)
        return;
    if (value == CONTROL_READY) {
        // The byte is taken only when the scanner can take one.
        if ((m_scanner->status() & STATUS_BUSY) == 0)
            m_scanner->take_byte(m_latch);
    } else {
        m_scanner->control(value);
    }
}

} // namespace vantu::jx100
