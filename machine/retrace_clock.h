// The display's frame clock: 56.42 Hz (440 lines of 24.83 kHz), with the
// vertical retrace during the last 40 lines of each frame.
//
// Simulated time (headless runs): every port access and BIOS call advances the
// clock by 1 us through tick(), and nothing else moves it; runs never sleep and
// are deterministic. Real time (window and terminal): the clock follows the
// host's steady clock, and wait_for_retrace_edge() sleeps instead of spinning.
#pragma once

#include <chrono>
#include <cstdint>

namespace vantu::machine {

class RetraceClock {
public:
    enum class Mode { Simulated, RealTime };
    explicit RetraceClock(Mode mode);

    Mode mode() const { return m_mode; }
    // One port access or BIOS call.
    void tick();
    // Microseconds since the machine started.
    uint64_t now_us() const;
    // True during the vertical retrace.
    bool in_retrace() const;
    // Retraces begun since the machine started.
    uint64_t retrace_count() const;
    // Real time only: sleeps until the retrace state may have changed (the next
    // retrace start or end). Simulated: returns at once.
    void sleep_until_next_edge() const;

private:
    Mode m_mode;                                           // simulated or real time
    uint64_t m_sim_us = 0;                                 // simulated microseconds
    std::chrono::steady_clock::time_point m_start;         // real-time origin
};

} // namespace vantu::machine
