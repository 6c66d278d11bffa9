// The display's frame clock: 56.42 Hz (440 lines of 24.83 kHz), with the
// vertical retrace during the last 40 lines of each frame.
//
// Simulated time (headless runs): every port access and BIOS call advances the
// clock by 1 us through tick(), and nothing else moves it; runs never sleep and
// are deterministic. Real time (window and terminal): the clock follows the
// host's steady clock, and sleep_until_next_edge() sleeps instead of spinning.
// Unseen (a headless run with a real scanner): the host's steady clock too, so
// that the link's waits on the device last as long as they say, but no one sees
// the frames, so a wait for the display's next edge (pass_to_display_edge) moves
// the clock on to it at once instead of sleeping.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>

namespace vantu::machine {

class RetraceClock {
public:
    enum class Mode { Simulated, RealTime, Unseen };

    static constexpr uint64_t line_rate_hz = 24830;  // horizontal frequency, 24.83 kHz
    static constexpr uint64_t lines_per_frame = 440; // lines of one frame (56.42 Hz)
    static constexpr uint64_t retrace_lines = 40;    // the last lines of a frame are the retrace

    explicit RetraceClock(Mode mode);

    Mode mode() const { return m_mode; }
    // One port access or BIOS call: 1 us of simulated time; nothing in real time.
    // Only the program thread ticks (every seam call comes from it), so the
    // count is moved by a plain load and store instead of a locked
    // read-modify-write, which cost more than the port access itself; a
    // thread that reads the clock (a front end under the machine's lock) still
    // sees whole values through the atomic.
    void tick()
    {
        if (m_mode == Mode::Simulated)
            m_sim_us.store(m_sim_us.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
    // Microseconds since the machine started.
    uint64_t now_us() const
    {
        if (m_mode == Mode::Simulated)
            return m_sim_us.load(std::memory_order_relaxed);
        return real_now_us() + m_skipped_us.load(std::memory_order_relaxed);
    }
    // True during the vertical retrace.
    bool in_retrace() const;
    // Retraces begun since the machine started (the first one begins 400 lines in).
    uint64_t retrace_count() const { return retrace_count_at(now_us()); }
    // Retraces begun by `us` microseconds after the start: retrace k (k = 1,
    // 2, ...) begins at line 440 k - 40.
    static constexpr uint64_t retrace_count_at(uint64_t us)
    {
        return (us * line_rate_hz / 1000000 + retrace_lines) / lines_per_frame;
    }
    // The moment (in now_us() terms) the retrace next begins or ends, after now.
    uint64_t next_edge_us() const;
    // Real time and unseen: sleeps until the retrace state may have changed (the
    // next retrace start or end), or until `not_after_us` if that comes first.
    // Simulated: returns at once, since only ticks move simulated time.
    void sleep_until_next_edge(uint64_t not_after_us = std::numeric_limits<uint64_t>::max()) const;
    // A wait on the display's status: as sleep_until_next_edge(), except that
    // unseen, the clock moves on to that moment at once. Only the program thread
    // waits on the display.
    void pass_to_display_edge(uint64_t not_after_us = std::numeric_limits<uint64_t>::max());

private:
    // Real time: microseconds on the host's steady clock since the start.
    uint64_t real_now_us() const;

    Mode m_mode;                                   // simulated, real time or unseen
    std::atomic<uint64_t> m_sim_us{0};             // simulated microseconds
    std::chrono::steady_clock::time_point m_start; // real-time origin
    std::atomic<uint64_t> m_skipped_us{0};         // unseen: display waits passed without sleeping
};

} // namespace vantu::machine
