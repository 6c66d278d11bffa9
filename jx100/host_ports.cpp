// Real port access through ioperm and the x86 in/out instructions.
#include "jx100/host_ports.h"

#include <cerrno>
#include <cstring>

#if (defined(__x86_64__) || defined(__i386__)) && __has_include(<sys/io.h>)
#include <sys/io.h>
// Selects the real port implementation; without it the second set of definitions is built, whose
// open always fails.
#define VANTU_HOST_PORTS 1
#endif

namespace vantu::jx100 {

namespace {
constexpr unsigned CARD_PORTS = 4; // base .. base + 3
}

#ifdef VANTU_HOST_PORTS

std::unique_ptr<HostPorts> HostPorts::open(uint16_t base, std::string& error)
{
    // Linux grants these permissions per thread, so a thread that already exists does not gain
    // them from this call.
    if (ioperm(base, CARD_PORTS, 1) != 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    // The constructor is private, so make_unique cannot reach it. An object exists only after
    // access was granted, which the destructor then gives back.
    return std::unique_ptr<HostPorts>(new HostPorts(base));
}

HostPorts::~HostPorts() { ioperm(m_base, CARD_PORTS, 0); }

uint8_t HostPorts::in8(uint16_t port) { return inb(port); }

// outb takes the value first and the port second.
void HostPorts::out8(uint16_t port, uint8_t value) { outb(value, port); }

uint16_t HostPorts::in16(uint16_t port) { return inw(port); }

#else

std::unique_ptr<HostPorts> HostPorts::open(uint16_t, std::string& error)
{
    error = "no I/O port instructions on this host";
    return nullptr;
}

HostPorts::~HostPorts() = default;
uint8_t HostPorts::in8(uint16_t) { return 0xFF; }
void HostPorts::out8(uint16_t, uint8_t) {}
uint16_t HostPorts::in16(uint16_t) { return 0xFFFF; }

#endif

} // namespace vantu::jx100
