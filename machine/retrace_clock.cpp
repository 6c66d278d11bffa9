#include "machine/retrace_clock.h"

#include <thread>

namespace vantu::machine {

namespace {
// 440 lines of 24.83 kHz make one frame; the retrace is the last 40 lines.
constexpr uint64_t line_rate_hz = 24830;
constexpr uint64_t lines_per_frame = 440;
constexpr uint64_t retrace_lines = 40;
} // namespace

RetraceClock::RetraceClock(Mode mode) : m_mode(mode), m_start(std::chrono::steady_clock::now()) {}

void RetraceClock::tick()
{
    if (m_mode == Mode::Simulated)
        ++m_sim_us;
}

uint64_t RetraceClock::now_us() const
{
    if (m_mode == Mode::Simulated)
        return m_sim_us;
    auto d = std::chrono::steady_clock::now() - m_start;
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(d).count());
}

// The line being displayed, counted from the machine's start.
static uint64_t line_at(uint64_t us) { return us * line_rate_hz / 1000000; }

bool RetraceClock::in_retrace() const
{
    return line_at(now_us()) % lines_per_frame >= lines_per_frame - retrace_lines;
}

uint64_t RetraceClock::retrace_count() const
{
    uint64_t line = line_at(now_us());
    return (line + retrace_lines) / lines_per_frame;
}

void RetraceClock::sleep_until_next_edge() const
{
    if (m_mode == Mode::Simulated)
        return;
    uint64_t line = line_at(now_us());
    uint64_t in_frame = line % lines_per_frame;
    uint64_t edge = in_frame < lines_per_frame - retrace_lines ? lines_per_frame - retrace_lines : lines_per_frame;
    uint64_t target_line = line - in_frame + edge;
    uint64_t target_us = (target_line * 1000000 + line_rate_hz - 1) / line_rate_hz;
    std::this_thread::sleep_until(m_start + std::chrono::microseconds(target_us));
}

} // namespace vantu::machine
