// Real port access through ioperm and the x86 in/out instructions.
#include "jx100/host_ports.h"

#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#if (defined(__x86_64__) || defined(__i386__)) && __has_include(<sys/io.h>)
#include <sys/io.h>
#define VANTU_HOST_PORTS 1
#endif

namespace vantu::jx100 {

namespace {

constexpr unsigned CARD_PORTS = 4; // base .. base + 3

// One line of /proc/ioports: "  00c0-00df : dma2" (indented by its depth).
std::optional<PortClaim> claim_of_line(std::string_view line)
{
    // A find that starts from npos gives npos again, so a missing part carries through to the one
    // check below.
    const auto start = line.find_first_not_of(' ');
    const auto dash = line.find('-', start);
    const auto colon = line.find(" : ", dash);
    if (start == std::string_view::npos || dash == std::string_view::npos || colon == std::string_view::npos)
        return std::nullopt;
    unsigned first = 0, last = 0;
    const char* begin = line.data();
    // Each number must end exactly at its delimiter, so trailing junk rejects the line. The 0xFFFF
    // bound keeps the casts to uint16_t from cutting a value.
    if (std::from_chars(begin + start, begin + dash, first, 16).ptr != begin + dash ||
        std::from_chars(begin + dash + 1, begin + colon, last, 16).ptr != begin + colon || first > last ||
        last > 0xFFFF)
        return std::nullopt;
    return PortClaim{static_cast<uint16_t>(first), static_cast<uint16_t>(last), std::string(line.substr(colon + 3))};
}

} // namespace

std::optional<PortClaim> overlapping_claim(std::string_view ioports, uint16_t first, uint16_t last)
{
    while (!ioports.empty()) {
        const auto end = ioports.find('\n');
        const std::string_view line = ioports.substr(0, end);
        // A last line without a newline leaves the rest empty, which ends the loop.
        ioports = end == std::string_view::npos ? std::string_view() : ioports.substr(end + 1);
        auto claim = claim_of_line(line);
        // Only the bus window's own line is passed over; the device lines nested under it are
        // still tested.
        if (!claim || claim->owner.starts_with("PCI Bus") || (claim->first == 0 && claim->last == 0))
            continue;
        // Both ranges include their ends: a claim 00c0-00df meets ports 00de-00e1, since c0 <= e1
        // and de <= df.
        if (claim->first <= last && first <= claim->last)
            return claim;
    }
    return std::nullopt;
}

std::string port_range_text(uint16_t first, uint16_t last)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04x-%04x", unsigned{first}, unsigned{last});
    return text;
}

#ifdef VANTU_HOST_PORTS

std::unique_ptr<HostPorts> HostPorts::open(uint16_t base, std::string& error, std::optional<PortClaim>& claim)
{
    const uint16_t last = static_cast<uint16_t>(base + CARD_PORTS - 1);
    std::ifstream list("/proc/ioports");
    const std::string ioports((std::istreambuf_iterator<char>(list)), std::istreambuf_iterator<char>());
    claim = overlapping_claim(ioports, base, last);
    if (claim) {
        // Here the error is the range asked for, not a system message; the claim names the holder.
        error = port_range_text(base, last);
        return nullptr;
    }
    // Linux grants this to the calling thread, so the port instructions must run there.
    if (ioperm(base, CARD_PORTS, 1) != 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    // Built only once the right is held, so the destructor has one to give back.
    return std::unique_ptr<HostPorts>(new HostPorts(base));
}

HostPorts::~HostPorts() { ioperm(m_base, CARD_PORTS, 0); }

uint8_t HostPorts::in8(uint16_t port) { return inb(port); }

// outb takes the value first, the reverse of this method's order.
void HostPorts::out8(uint16_t port, uint8_t value) { outb(value, port); }

uint16_t HostPorts::in16(uint16_t port) { return inw(port); }

#else

std::unique_ptr<HostPorts> HostPorts::open(uint16_t, std::string& error, std::optional<PortClaim>& claim)
{
    // Clears any earlier claim, so the caller does not take it for the reason.
    claim.reset();
    error = "no I/O port instructions on this host";
    return nullptr;
}

HostPorts::~HostPorts() = default;
// open gives no object here; these bodies only complete the interface.
uint8_t HostPorts::in8(uint16_t) { return 0xFF; }
void HostPorts::out8(uint16_t, uint8_t) {}
uint16_t HostPorts::in16(uint16_t) { return 0xFFFF; }

#endif

} // namespace vantu::jx100
