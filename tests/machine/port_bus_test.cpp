// The port bus: which device answers which port, across claims, overlapping
// claims and releases, and what a port nobody answers reads.
#include <gtest/gtest.h>

#include <vector>

#include "machine/port_bus.h"

namespace vantu::machine {
namespace {

// A device that answers every read with its own mark and keeps its writes.
class MarkDevice : public PortDevice {
public:
    explicit MarkDevice(uint8_t mark) : m_mark(mark) {}
    uint8_t in8(uint16_t port) override { return static_cast<uint8_t>(m_mark + (port & 1)); }
    void out8(uint16_t port, uint8_t value) override { writes.push_back({port, value}); }

    struct Write {
        uint16_t port;
        uint8_t value;
    };
    std::vector<Write> writes; // every write it was given

private:
    uint8_t m_mark; // what an even port reads (an odd one reads mark + 1)
};

TEST(PortBus, EachPortGoesToItsLatestClaimUntilReleased)
{
    PortBus bus;
    MarkDevice card(0x10), other(0x40);
    // A range across the boundary of two 256-port pages, then a later claim
    // over part of it.
    bus.claim(0x00FE, 0x0103, &card);
    bus.claim(0x0101, 0x0101, &other);

    struct Case {
        uint16_t port;
        uint8_t reads; // 8-bit read
    } const claimed[] = {
        {0x00FD, 0xFF}, {0x00FE, 0x10}, {0x00FF, 0x11}, {0x0100, 0x10},
        {0x0101, 0x41}, {0x0102, 0x10}, {0x0103, 0x11}, {0x0104, 0xFF},
        {0xFFFF, 0xFF}, {0x0000, 0xFF},
    };
    for (const Case& c : claimed)
        EXPECT_EQ(bus.in8(c.port), c.reads) << "port " << c.port;
    // A 16-bit read: the device's two bytes, or 0xFFFF where nobody answers.
    EXPECT_EQ(bus.in16(0x00FE), 0x1110);
    EXPECT_EQ(bus.in16(0x0200), 0xFFFF);

    bus.out8(0x0101, 7);
    bus.out8(0x0102, 8);
    bus.out8(0x0104, 9); // nobody: lost
    ASSERT_EQ(other.writes.size(), 1u);
    EXPECT_EQ(other.writes[0].port, 0x0101);
    ASSERT_EQ(card.writes.size(), 1u);
    EXPECT_EQ(card.writes[0].port, 0x0102);
    EXPECT_EQ(card.writes[0].value, 8);

    // Releasing the later device leaves its port unanswered (the earlier
    // claim does not come back); releasing the card frees all of its ports.
    bus.release(&other);
    EXPECT_EQ(bus.in8(0x0101), 0xFF);
    EXPECT_EQ(bus.in8(0x0102), 0x10);
    bus.release(&card);
    for (const Case& c : claimed)
        EXPECT_EQ(bus.in8(c.port), 0xFF) << "port " << c.port;
}

} // namespace
} // namespace vantu::machine
