// A machine seam for port-traffic tests of the scanner link.
//
// Every access to a port other than the GDC status port is recorded in order.
// The status port answers from a script of values (then a default), the data
// port's 8-bit and 16-bit reads likewise. The GDC status port 0xA0 answers
// 0x00 and 0x20 by turns, so every wait for the next retrace reads it twice
// and counts one retrace (`vsyncs`). The retrace count the link bounds its
// waits with is `vsyncs` plus one for every `accesses_per_retrace` accesses.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include "machine/seam.h"

namespace vantu::testing {

struct PortAccess {
    enum Kind { In8, In16, Out8 };
    Kind kind;      // what was done
    uint16_t port;  // port address
    uint16_t value; // value read or written

    bool operator==(const PortAccess&) const = default;
};

inline PortAccess in8(uint16_t port, uint16_t value) { return {PortAccess::In8, port, value}; }
inline PortAccess in16(uint16_t port, uint16_t value) { return {PortAccess::In16, port, value}; }
inline PortAccess out8(uint16_t port, uint16_t value) { return {PortAccess::Out8, port, value}; }

class ScriptedPorts final : public machine::Seam {
public:
    explicit ScriptedPorts(uint16_t status = 0x00D0)
        : status_port(status), data_port(static_cast<uint16_t>(status + 2))
    {
        machine::install_seam(this);
    }
    ~ScriptedPorts() override { machine::install_seam(nullptr); }
    ScriptedPorts(const ScriptedPorts&) = delete;
    ScriptedPorts& operator=(const ScriptedPorts&) = delete;

    uint16_t status_port;               // the card's status/control port
    uint16_t data_port;                 // the card's data port
    std::deque<uint8_t> status_script;  // status values, in order
    uint8_t status_default = 0x00;      // status once the script is used up
    std::deque<uint8_t> bytes;          // 8-bit data reads, in order (then 0)
    std::deque<uint16_t> words;         // 16-bit data reads, in order (then 0)
    uint64_t accesses_per_retrace = 10; // accesses that make one retrace
    std::vector<PortAccess> log;        // every access but to 0xA0, in order
    uint64_t vsyncs = 0;                // retraces begun at 0xA0
    uint64_t accesses = 0;              // every port access

    uint8_t in8(uint16_t port) override
    {
        ++accesses;
        if (port == 0xA0) {
            m_in_retrace = !m_in_retrace;
            if (m_in_retrace)
                ++vsyncs;
            return m_in_retrace ? 0x20 : 0x00;
        }
        uint8_t v = 0xFF;
        if (port == status_port)
            v = take(status_script, status_default);
        else if (port == data_port)
            v = take<uint8_t>(bytes, 0);
        log.push_back(testing::in8(port, v));
        return v;
    }
    uint16_t in16(uint16_t port) override
    {
        ++accesses;
        uint16_t v = port == data_port ? take<uint16_t>(words, 0) : 0xFFFF;
        log.push_back(testing::in16(port, v));
        return v;
    }
    void out8(uint16_t port, uint8_t value) override
    {
        ++accesses;
        log.push_back(testing::out8(port, value));
    }
    void int18(machine::BiosRegs&) override {}
    uint8_t* plane(unsigned index) override { return m_planes[index % machine::plane_count].data(); }
    uint8_t* text_codes() override { return m_codes.data(); }
    uint8_t* text_attributes() override { return m_attributes.data(); }
    uint8_t bios_byte(uint32_t) override { return 0; }
    uint64_t retrace_count() override { return vsyncs + accesses / accesses_per_retrace; }

    // The bytes written to `port`, in order.
    std::vector<uint8_t> written_to(uint16_t port) const
    {
        std::vector<uint8_t> out;
        for (const auto& a : log)
            if (a.kind == PortAccess::Out8 && a.port == port)
                out.push_back(static_cast<uint8_t>(a.value));
        return out;
    }
    // How many accesses of `kind` went to `port`.
    std::size_t count(PortAccess::Kind kind, uint16_t port) const
    {
        std::size_t n = 0;
        for (const auto& a : log)
            n += a.kind == kind && a.port == port;
        return n;
    }

private:
    template <typename T> static T take(std::deque<T>& q, T otherwise)
    {
        if (q.empty())
            return otherwise;
        T v = q.front();
        q.pop_front();
        return v;
    }

    bool m_in_retrace = true; // what 0xA0 showed last (the first read shows 0x00)
    std::array<std::array<uint8_t, machine::plane_bytes>, machine::plane_count> m_planes{}; // graphics planes
    std::array<uint8_t, machine::text_bytes> m_codes{};      // text codes
    std::array<uint8_t, machine::text_bytes> m_attributes{}; // text attributes
};

} // namespace vantu::testing
