// The frame clock: retrace lines, retrace count and edges in simulated time.
#include <gtest/gtest.h>

#include <chrono>

#include "machine/retrace_clock.h"

namespace vantu::machine {
namespace {

void advance(RetraceClock& c, uint64_t us)
{
    for (uint64_t i = 0; i < us; ++i)
        c.tick();
}

TEST(RetraceClock, RetraceIsTheLastFortyLinesOfEachFrame)
{
    // Line n starts at ceil(n * 10^6 / 24830) us.
    struct Case {
        uint64_t us;        // simulated time
        bool in_retrace;    // expected
        uint64_t count;     // retraces begun
    };
    const Case cases[] = {
        {0, false, 0},          {16109, false, 0},      {16110, true, 1}, // line 400 begins
        {17721, false, 1},                                                // line 440: the next frame
        {33830, false, 1}, {33831, true, 2},                               // line 840
        {1000000, false, 56},                                             // one second: 56.4 frames
    };
    RetraceClock clock(RetraceClock::Mode::Simulated);
    uint64_t now = 0;
    for (const Case& c : cases) {
        advance(clock, c.us - now);
        now = c.us;
        EXPECT_EQ(clock.now_us(), c.us);
        EXPECT_EQ(clock.in_retrace(), c.in_retrace) << "at " << c.us << " us";
        EXPECT_EQ(clock.retrace_count(), c.count) << "at " << c.us << " us";
    }
}

TEST(RetraceClock, NextEdgeIsTheNextRetraceStartOrEnd)
{
    RetraceClock clock(RetraceClock::Mode::Simulated);
    EXPECT_EQ(clock.next_edge_us(), 16110u);
    advance(clock, 16110);
    EXPECT_EQ(clock.next_edge_us(), 17721u);
    advance(clock, 17721 - 16110);
    EXPECT_EQ(clock.next_edge_us(), 33831u);
    clock.sleep_until_next_edge(); // simulated time never sleeps or moves by itself
    EXPECT_EQ(clock.now_us(), 17721u);
}

TEST(RetraceClock, RealTimeSleepReachesTheEdgeOrTheDeadline)
{
    RetraceClock clock(RetraceClock::Mode::RealTime);
    clock.tick(); // ticks do not move real time
    const uint64_t edge = clock.next_edge_us();
    clock.sleep_until_next_edge();
    EXPECT_GE(clock.now_us(), edge);

    const uint64_t deadline = clock.now_us() + 100;
    clock.sleep_until_next_edge(deadline);
    EXPECT_GE(clock.now_us(), std::min(deadline, clock.next_edge_us()));
}

TEST(RetraceClock, UnseenDisplayWaitsMoveTheClockWithoutSleeping)
{
    // A headless run with a real scanner: waits on the display pass at once,
    // the scanner's waits still take real time.
    RetraceClock clock(RetraceClock::Mode::Unseen);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 100; ++i) { // 50 frames, 0.9 s if they were slept
        const uint64_t edge = clock.next_edge_us();
        clock.pass_to_display_edge();
        EXPECT_GE(clock.now_us(), edge);
    }
    EXPECT_GE(clock.retrace_count(), 50u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(450));

    const uint64_t deadline = clock.now_us() + 100;
    clock.pass_to_display_edge(deadline);
    EXPECT_GE(clock.now_us(), std::min(deadline, clock.next_edge_us()));

    const uint64_t before = clock.now_us();
    const uint64_t edge = clock.next_edge_us();
    const auto slept_from = std::chrono::steady_clock::now();
    clock.sleep_until_next_edge();
    EXPECT_GE(clock.now_us(), edge);
    EXPECT_GE(std::chrono::steady_clock::now() - slept_from,
              std::chrono::microseconds(edge - before) - std::chrono::milliseconds(1))
        << "the scanner's waits are slept";
}

} // namespace
} // namespace vantu::machine
