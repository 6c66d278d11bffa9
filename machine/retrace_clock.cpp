// The display's frame clock in simulated or real time.
#include "machine/retrace_clock.h"

#include <algorithm>
#include <thread>

namespace vantu::machine {

namespace {

// The line being displayed at `us`, counted from the machine's start.
uint64_t line_at(uint64_t us) { return us * RetraceClock::line_rate_hz / 1000000; }

// The first microsecond at which line `line` is being displayed.
uint64_t start_of_line(uint64_t line)
{
    return (line * 1000000 + RetraceClock::line_rate_hz - 1) / RetraceClock::line_rate_hz;
}

} // namespace

RetraceClock::RetraceClock(Mode mode) : m_mode(mode), m_start(std::chrono::steady_clock::now()) {}

uint64_t RetraceClock::real_now_us() const
{
    auto d = std::chrono::steady_clock::now() - m_start;
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(d).count());
}

bool RetraceClock::in_retrace() const
{
    return line_at(now_us()) % lines_per_frame >= lines_per_frame - retrace_lines;
}

uint64_t RetraceClock::next_edge_us() const
{
    uint64_t line = line_at(now_us());
    uint64_t in_frame = line % lines_per_frame;
    uint64_t edge = in_frame < lines_per_frame - retrace_lines ? lines_per_frame - retrace_lines : lines_per_frame;
    return start_of_line(line - in_frame + edge);
}

void RetraceClock::sleep_until_next_edge(uint64_t not_after_us) const
{
    if (m_mode == Mode::Simulated)
        return;
    uint64_t target = std::min(next_edge_us(), not_after_us);
    const uint64_t skipped = m_skipped_us.load(std::memory_order_relaxed);
    // The target includes skipped time but m_start does not, so the skipped part comes off. A
    // target not above it has already passed, and the unsigned difference would wrap.
    if (target > skipped)
        std::this_thread::sleep_until(m_start + std::chrono::microseconds(target - skipped));
}

void RetraceClock::pass_to_display_edge(uint64_t not_after_us)
{
    if (m_mode != Mode::Unseen)
        return sleep_until_next_edge(not_after_us);
    const uint64_t now = now_us();
    const uint64_t target = std::min(next_edge_us(), not_after_us);
    // A deadline already past leaves the clock alone, as the unsigned difference would wrap;
    // otherwise now_us() has reached the target from here on.
    if (target > now)
        m_skipped_us.store(m_skipped_us.load(std::memory_order_relaxed) + (target - now), std::memory_order_relaxed);
}

} // namespace vantu::machine
