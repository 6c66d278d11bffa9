// Scanner model benchmark: the largest scan the program asks for (step 800 in x
// and y: 800 dots, 1280 lines, three passes at depth 8) read straight off the
// card's ports, over pictures of different sizes on the bed, with the wall time
// of each. The sampling is linear in the picture and the dots sent, so the time
// grows with the picture's pixels, never with their square nor with the
// picture's width times the lines (a 2,000,000 x 1 picture scans in well under
// a second).
//
// Usage: bench_scanner_model_bench
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "jx100/interface_card.h"
#include "jx100/scanner_model.h"
#include "jx100/test_chart.h"
#include "machine/port_bus.h"
#include "machine/retrace_clock.h"

namespace {

using namespace vantu;
using namespace vantu::jx100;

constexpr uint16_t ST = 0xD0;
constexpr uint16_t DA = 0xD2;

BedPicture noise(uint32_t w, uint32_t h)
{
    BedPicture p = blank_picture(w, h);
    uint32_t s = 12345;
    for (auto& b : p.rgb) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        b = static_cast<uint8_t>(s);
    }
    return p;
}

void send(machine::PortBus& bus, uint8_t b)
{
    bus.out8(DA, b);
    bus.out8(ST, CONTROL_READY);
}

// One colour scan at step 800 over the whole bed; returns the words read.
uint64_t scan(BedPicture picture)
{
    machine::PortBus bus;
    machine::RetraceClock clock(machine::RetraceClock::Mode::Simulated);
    ScannerFaults faults;
    faults.answer = 0;
    auto model = std::make_unique<ScannerModel>(std::move(picture), faults, clock);
    auto card = std::make_unique<InterfaceCard>(ST, model.get());
    ScannerDevice device(bus, ST, std::move(model), std::move(card));

    bus.out8(ST, CONTROL_ATTACH);
    send(bus, BYTE_RELEASE);
    bus.in8(DA);
    const std::vector<uint8_t> block = {0x1B, 'R', 200, 0, 200, 0,    0x1B, 'H', 100, 100, 0x1B, 'A', 0, 0,
                                        0,    0,   0x20, 3, 0,  5,    0x1B, 'D', 8,   0x1B, 'C', 1,   0x1B, 'L',
                                        0xFD, 0x1B, 'Z', 1, 0x1B, 'B', 0,    0x1B, 'G'};
    for (uint8_t b : block)
        send(bus, b);
    uint64_t words = 0;
    while (true) {
        const uint8_t s = bus.in8(ST);
        if (s & STATUS_WORD) {
            bus.in16(DA);
            ++words;
        } else if (device.model()->state() == ScannerModel::State::Scanning) {
            send(bus, BYTE_ACK);
        } else {
            break;
        }
    }
    return words;
}

} // namespace

int main()
{
    struct Case {
        const char* name;
        BedPicture (*make)();
    };
    const Case cases[] = {
        {"built-in chart 800 x 1280", [] { return draw_test_chart(); }},
        {"picture 100 x 160", [] { return noise(100, 160); }},
        {"picture 800 x 1280", [] { return noise(800, 1280); }},
        {"picture 3200 x 5120", [] { return noise(3200, 5120); }},
        {"picture 6400 x 10240", [] { return noise(6400, 10240); }},
        {"picture 2000000 x 1", [] { return noise(2000000, 1); }},
        {"picture 4000000 x 1", [] { return noise(4000000, 1); }},
        {"picture 1 x 2000000", [] { return noise(1, 2000000); }},
    };
    for (const Case& c : cases) {
        BedPicture p = c.make();
        const auto t0 = std::chrono::steady_clock::now();
        const uint64_t words = scan(std::move(p));
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::printf("%-28s %9llu words  %7.3f s\n", c.name, static_cast<unsigned long long>(words), s);
    }
    return 0;
}
