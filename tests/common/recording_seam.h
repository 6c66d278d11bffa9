// A machine seam that records every port access and BIOS call, for tests of
// the exact traffic an operation makes.
//
// Reads are answered from per-port queues (queue_in8) and, once a queue is
// empty, from a per-port default (0xFF for a port nobody set, as an open bus).
// INT 18h calls are recorded with AX and CX as the caller passed them and may
// be answered by a handler. Planes, text memory and the BIOS work area are
// plain arrays; reading them is not recorded.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <ostream>
#include <vector>

#include "machine/seam.h"

namespace vantu::test {

// One recorded access.
struct SeamCall {
    enum class Kind { In8, In16, Out8, Int18 };
    Kind kind = Kind::In8; // what happened
    uint16_t port = 0;     // the port (0 for INT 18h)
    uint16_t value = 0;    // value written or read; AX on entry for INT 18h
    uint16_t cx = 0;       // CX on entry for INT 18h, else 0
    bool operator==(const SeamCall&) const = default;

    static SeamCall in8(uint16_t port, uint8_t value) { return {Kind::In8, port, value, 0}; }
    static SeamCall in16(uint16_t port, uint16_t value) { return {Kind::In16, port, value, 0}; }
    static SeamCall out8(uint16_t port, uint8_t value) { return {Kind::Out8, port, value, 0}; }
    static SeamCall int18(uint16_t ax, uint16_t cx = 0) { return {Kind::Int18, 0, ax, cx}; }
};

inline std::ostream& operator<<(std::ostream& os, const SeamCall& c)
{
    static const char* names[] = {"in8", "in16", "out8", "int18"};
    os << names[static_cast<int>(c.kind)] << "(";
    if (c.kind == SeamCall::Kind::Int18)
        os << "ax=0x" << std::hex << c.value << " cx=0x" << c.cx;
    else
        os << "0x" << std::hex << c.port << ", 0x" << c.value;
    return os << std::dec << ")";
}

class RecordingSeam final : public machine::Seam {
public:
    std::vector<SeamCall> calls;                          // every access, in order
    std::map<uint16_t, uint8_t> in8_default;              // answer once a port's queue is empty
    std::function<void(machine::BiosRegs&)> on_int18;     // answers INT 18h (regs as the BIOS leaves them)
    std::array<std::array<uint8_t, machine::plane_bytes>, machine::plane_count> planes{};
    std::array<uint8_t, machine::text_bytes> codes{};     // text codes (A000)
    std::array<uint8_t, machine::text_bytes> attributes{}; // text attributes (A200)
    std::array<uint8_t, 0x600> bios_area{};               // BIOS work area 0000:0000..05FF
    uint64_t retraces = 0;                                // answer of retrace_count()

    // The next reads of `port` answer these values, in order.
    void queue_in8(uint16_t port, std::initializer_list<uint8_t> values)
    {
        auto& q = m_in8[port];
        q.insert(q.end(), values.begin(), values.end());
    }

    uint8_t in8(uint16_t port) override
    {
        uint8_t v = 0xFF;
        auto& q = m_in8[port];
        if (!q.empty()) {
            v = q.front();
            q.pop_front();
        } else if (auto it = in8_default.find(port); it != in8_default.end()) {
            v = it->second;
        }
        calls.push_back(SeamCall::in8(port, v));
        return v;
    }
    uint16_t in16(uint16_t port) override
    {
        calls.push_back(SeamCall::in16(port, 0xFFFF));
        return 0xFFFF;
    }
    void out8(uint16_t port, uint8_t value) override { calls.push_back(SeamCall::out8(port, value)); }
    void int18(machine::BiosRegs& regs) override
    {
        calls.push_back(SeamCall::int18(regs.ax, regs.cx));
        if (on_int18)
            on_int18(regs);
    }
    uint8_t* plane(unsigned index) override { return planes.at(index).data(); }
    uint8_t* text_codes() override { return codes.data(); }
    uint8_t* text_attributes() override { return attributes.data(); }
    uint8_t bios_byte(uint32_t address) override { return address < bios_area.size() ? bios_area[address] : 0; }
    uint64_t retrace_count() override { return retraces; }

    // The recorded writes only, for operations whose reads are status polls.
    std::vector<SeamCall> writes() const
    {
        std::vector<SeamCall> w;
        for (const SeamCall& c : calls)
            if (c.kind == SeamCall::Kind::Out8)
                w.push_back(c);
        return w;
    }

private:
    std::map<uint16_t, std::deque<uint8_t>> m_in8; // queued answers per port
};

// Installs a seam for one test and takes it away after.
class SeamScope {
public:
    explicit SeamScope(machine::Seam& s) { machine::install_seam(&s); }
    ~SeamScope() { machine::install_seam(nullptr); }
    SeamScope(const SeamScope&) = delete;
    SeamScope& operator=(const SeamScope&) = delete;
};

} // namespace vantu::test
