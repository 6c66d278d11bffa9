// FIXME: placeholder until the virtual PC-98 is built.
#include "machine/pc98_machine.h"

namespace vantu::machine {

struct Pc98Machine::Impl {
    explicit Impl(const MachineOptions& o) : clock(o.time) {}
    PortBus bus;
    RetraceClock clock;
    std::mutex lock;
    std::array<std::array<uint8_t, plane_bytes>, plane_count> planes{};
    std::array<uint8_t, text_bytes> codes{};
    std::array<uint8_t, text_bytes> attrs{};
};

Pc98Machine::Pc98Machine(const MachineOptions& options) : m(std::make_unique<Impl>(options)) {}
Pc98Machine::~Pc98Machine() = default;
uint8_t Pc98Machine::in8(uint16_t port) { m->clock.tick(); return m->bus.in8(port); }
uint16_t Pc98Machine::in16(uint16_t port) { m->clock.tick(); return m->bus.in16(port); }
void Pc98Machine::out8(uint16_t port, uint8_t value) { m->clock.tick(); m->bus.out8(port, value); }
void Pc98Machine::int18(BiosRegs&) { m->clock.tick(); }
uint8_t* Pc98Machine::plane(unsigned index) { return m->planes[index & 3].data(); }
uint8_t* Pc98Machine::text_codes() { return m->codes.data(); }
uint8_t* Pc98Machine::text_attributes() { return m->attrs.data(); }
uint8_t Pc98Machine::bios_byte(uint32_t) { return 0; }
uint64_t Pc98Machine::retrace_count() { return m->clock.retrace_count(); }
PortBus& Pc98Machine::bus() { return m->bus; }
RetraceClock& Pc98Machine::clock() { return m->clock; }
void Pc98Machine::console_input(std::string_view) {}
std::mutex& Pc98Machine::lock() { return m->lock; }
bool Pc98Machine::graphics_shown() const { return false; }
bool Pc98Machine::text_shown() const { return true; }
void Pc98Machine::compose(ScreenPicture& out) { out.rgb.fill(0); }
void Pc98Machine::set_display_listener(std::function<void()>) {}

bool write_screenshot(Pc98Machine&, const std::string&) { return false; }

} // namespace vantu::machine
