// The scanner model and its card on a port bus, driven port by port as the
// host would, with a simulated clock moved by hand.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "jx100/interface_card.h"
#include "jx100/scanner_model.h"
#include "machine/port_bus.h"
#include "machine/retrace_clock.h"

namespace vantu::jx100::test {

inline constexpr uint16_t ST = 0xD0; // status/control
inline constexpr uint16_t DA = 0xD2; // data

class CardRig {
public:
    explicit CardRig(BedPicture picture, const ScannerFaults& faults = {})
    {
        auto model = std::make_unique<ScannerModel>(std::move(picture), faults, clock);
        auto card = std::make_unique<InterfaceCard>(ST, model.get());
        device = std::make_unique<ScannerDevice>(bus, ST, std::move(model), std::move(card));
    }

    uint8_t status() { return bus.in8(ST); }
    // A byte as the host hands it over: data port, then 0x81 to control.
    void send(uint8_t b)
    {
        bus.out8(DA, b);
        bus.out8(ST, CONTROL_READY);
    }
    void send(const std::vector<uint8_t>& bytes)
    {
        for (uint8_t b : bytes)
            send(b);
    }
    void send_word(uint16_t v)
    {
        send(static_cast<uint8_t>(v & 0xFF));
        send(static_cast<uint8_t>(v >> 8));
    }
    // Moves the clock on by `n` whole frames.
    void frames(uint64_t n)
    {
        const uint64_t target = clock.retrace_count() + n;
        while (clock.retrace_count() < target)
            clock.tick();
    }
    // Control 0x80, the attach byte, and the reply read once it comes.
    void attach()
    {
        bus.out8(ST, CONTROL_ATTACH);
        send(BYTE_RELEASE);
        while ((status() & STATUS_REPLY) == 0)
            frames(1);
        bus.in8(DA);
    }
    // The block command for a scan of `lines` lines at step T = r x h / 25 in x
    // and y, from line `y_start`, then ESC G.
    void scan(uint16_t r, uint8_t h, uint8_t depth, uint8_t colour, uint16_t y_start, uint16_t lines,
              int8_t brightness = -3, uint8_t z_mode = 1)
    {
        send({BYTE_ESC, 'R'});
        send_word(r);
        send_word(r);
        send({BYTE_ESC, 'H', h, h});
        send({BYTE_ESC, 'A'});
        send_word(0);
        send_word(y_start);
        send_word(static_cast<uint16_t>(r * h / 25));
        send_word(lines);
        send({BYTE_ESC, 'D', depth, BYTE_ESC, 'C', colour, BYTE_ESC, 'L', static_cast<uint8_t>(brightness),
              BYTE_ESC, 'Z', z_mode, BYTE_ESC, 'B', 0, BYTE_ESC, 'G'});
    }

    // One block as it comes: header, length (as read), the words, and the
    // trailing byte if the status then shows 0x40.
    struct Block {
        uint16_t header;
        uint16_t length; // already exchanged back
        std::vector<uint16_t> words;
        int trailing = -1;
    };
    Block read_block()
    {
        Block b{};
        b.header = bus.in16(DA);
        const uint16_t raw = bus.in16(DA);
        b.length = static_cast<uint16_t>((raw >> 8) | (raw << 8));
        for (unsigned k = 0; k < b.length / 2u; ++k) {
            if (status() != STATUS_WORD)
                break;
            b.words.push_back(bus.in16(DA));
        }
        if (status() == STATUS_REPLY)
            b.trailing = bus.in8(DA);
        return b;
    }

    ScannerModel& model() { return *device->model(); }

    machine::PortBus bus;                                                // the card's bus
    machine::RetraceClock clock{machine::RetraceClock::Mode::Simulated}; // moved by frames()
    std::unique_ptr<ScannerDevice> device;                               // model and card
};

} // namespace vantu::jx100::test
