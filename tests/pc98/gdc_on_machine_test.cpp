// The program's GDC operations on the virtual PC-98: the framing outline in
// complement mode, its erasure, the moving dashes, figures off the screen,
// and the status waits against the machine's clock.
#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

#include "common/forwarding_seam.h"
#include "machine/gdc.h"
#include "machine/pc98_machine.h"
#include "machine/planes.h"
#include "src/pc98/gdc.h"

namespace vantu {
namespace {

using machine::plane_memory_bytes;

using PlaneMemory = std::array<std::array<uint8_t, plane_memory_bytes>, 4>;

class GdcOnMachine : public ::testing::Test {
protected:
    machine::Pc98Machine pc98{machine::MachineOptions{}};

    void SetUp() override
    {
        machine::install_seam(&pc98);
        // A picture with every plane busy, the invisible end of each plane included.
        for (unsigned k = 0; k < 4; ++k)
            for (std::size_t i = 0; i < plane_memory_bytes; ++i)
                pc98.plane(k)[i] = static_cast<uint8_t>(i * 37 + k * 101 + (i >> 7));
        gdc_draw_flag = 0;
        gdc_command(0x21); // complement mode, as the framing screen sets it
    }
    void TearDown() override { machine::install_seam(nullptr); }

    PlaneMemory memory()
    {
        PlaneMemory m;
        for (unsigned k = 0; k < 4; ++k)
            std::copy_n(pc98.plane(k), plane_memory_bytes, m[k].begin());
        return m;
    }
    void draw(uint16_t x, uint16_t y, uint16_t w1, uint16_t h1, uint16_t pattern)
    {
        gdc_set_pattern(pattern);
        gdc_set_cursor(x, y);
        gdc_rectangle(w1, h1);
        gdc_wait_idle();
    }
};

// The dots of a direction-0 rectangle outline in drawing order, with each
// dot's index along its side.
std::vector<std::pair<std::pair<int, int>, int>> outline(int x0, int y0, int w1, int h1)
{
    std::vector<std::pair<std::pair<int, int>, int>> dots;
    for (int i = 0; i < h1; ++i)
        dots.push_back({{x0, y0 + i}, i});
    for (int i = 0; i < w1; ++i)
        dots.push_back({{x0 + i, y0 + h1}, i});
    for (int i = 0; i < h1; ++i)
        dots.push_back({{x0 + w1, y0 + h1 - i}, i});
    for (int i = 0; i < w1; ++i)
        dots.push_back({{x0 + w1 - i, y0}, i});
    return dots;
}

bool bit(const PlaneMemory& m, unsigned k, int x, int y)
{
    return (m[k][static_cast<std::size_t>(80 * y + x / 8)] >> (7 - x % 8)) & 1;
}

TEST_F(GdcOnMachine, DashedOutlineInvertsTheTopBitWhereThePatternHasOnes)
{
    const PlaneMemory before = memory();
    const uint16_t pattern = 0xF0F0;
    draw(160, 100, 319, 199, pattern); // the default frame's outline
    const PlaneMemory after = memory();

    for (unsigned k = 0; k < 3; ++k)
        EXPECT_EQ(after[k], before[k]) << "plane " << k << " untouched";
    PlaneMemory expected = before;
    for (const auto& [xy, i] : outline(160, 100, 319, 199))
        if ((pattern >> (i & 15)) & 1)
            expected[3][static_cast<std::size_t>(80 * xy.second + xy.first / 8)] ^=
                static_cast<uint8_t>(0x80 >> (xy.first % 8));
    EXPECT_EQ(after[3], expected[3]);
    EXPECT_NE(after[3], before[3]) << "the outline is visible";
    EXPECT_EQ(bit(after, 3, 160, 100), bit(before, 3, 160, 100)) << "pattern bit 0 (clear) is the corner";
    EXPECT_NE(bit(after, 3, 160, 104), bit(before, 3, 160, 104)) << "pattern bit 4 (set) is the fifth dot down";
}

TEST_F(GdcOnMachine, DrawingTheSameOutlineAgainRestoresThePlanes)
{
    const PlaneMemory before = memory();
    draw(7, 13, 300, 55, 0x3C3C);
    ASSERT_NE(memory(), before);
    // Again without a new cursor: the drawing position came back to the start.
    gdc_set_pattern(0x3C3C);
    gdc_rectangle(300, 55);
    gdc_wait_idle();
    EXPECT_EQ(memory(), before);
}

TEST_F(GdcOnMachine, PatternXorStepMovesTheDashesByOneDot)
{
    const PlaneMemory before = memory();
    draw(100, 50, 200, 120, 0xF0F0);
    draw(100, 50, 200, 120, 0xF0F0 ^ 0x7878); // one step of the framing animation
    const PlaneMemory stepped = memory();

    // Same as the next pattern drawn on the untouched picture.
    for (unsigned k = 0; k < 4; ++k)
        std::copy(before[k].begin(), before[k].end(), pc98.plane(k));
    draw(100, 50, 200, 120, 0x7878);
    EXPECT_EQ(stepped, memory());

    // Along the first side every dash has moved one dot: dot i now shows
    // what dot i + 1 showed.
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(bit(stepped, 3, 100, 50 + i) != bit(before, 3, 100, 50 + i),
                  static_cast<bool>((0xF0F0 >> (i + 1)) & 1))
            << "dot " << i;
}

TEST_F(GdcOnMachine, FigureOffTheScreenWrapsInsideItsPlane)
{
    const PlaneMemory before = memory();
    draw(639, 399, 100, 100, 0xFFFF); // runs off the right and the bottom
    const PlaneMemory after = memory();
    for (unsigned k = 0; k < 3; ++k)
        EXPECT_EQ(after[k], before[k]) << "plane " << k;
    EXPECT_NE(after[3], before[3]);
    bool top_changed = false;
    for (std::size_t i = 0; i < 80 * 10; ++i)
        top_changed |= after[3][i] != before[3][i];
    EXPECT_TRUE(top_changed) << "the address counter wrapped to the start of the plane";

    draw(639, 399, 100, 100, 0xFFFF);
    EXPECT_EQ(memory(), before);

    draw(0, 0, 0xFFFF, 0xFFFF, 0x8001); // the largest figure the parameters allow
    draw(0, 0, 0xFFFF, 0xFFFF, 0x8001);
    EXPECT_EQ(memory(), before);
}

TEST_F(GdcOnMachine, IdleWaitLastsWhileTheFigureIsDrawn)
{
    gdc_set_pattern(0xFFFF);
    gdc_set_cursor(0, 0);
    gdc_rectangle(319, 199);
    EXPECT_TRUE(pc98.gdc().status() & machine::Gdc::status_drawing);
    const uint64_t start = pc98.clock().now_us();
    gdc_wait_idle();
    EXPECT_FALSE(pc98.gdc().status() & machine::Gdc::status_drawing);
    EXPECT_GE(pc98.clock().now_us() - start, 2u * (319 + 199) - 40) << "about one microsecond per dot";
}

TEST_F(GdcOnMachine, VsyncWaitReturnsAtTheStartOfTheNextRetrace)
{
    gdc_wait_vsync();
    const uint64_t first = pc98.retrace_count();
    EXPECT_TRUE(pc98.clock().in_retrace());
    const uint64_t started = pc98.clock().now_us();
    gdc_wait_vsyncs(3);
    EXPECT_EQ(pc98.retrace_count(), first + 3);
    EXPECT_TRUE(pc98.clock().in_retrace());
    const uint64_t frames_us = pc98.clock().now_us() - started;
    EXPECT_GT(frames_us, 3u * 17700);
    EXPECT_LT(frames_us, 3u * 17740);
}

// Passes every call to a machine and counts the status reads.
class CountingSeam final : public testing::ForwardingSeam {
public:
    explicit CountingSeam(machine::Seam& to) : ForwardingSeam(to) {}
    unsigned status_reads = 0; // reads of port 0xA0

    uint8_t in8(uint16_t port) override
    {
        status_reads += port == GDC_STATUS;
        return m_to.in8(port);
    }
};

TEST(GdcRealTime, RetraceWaitsSleepInsteadOfSpinning)
{
    machine::MachineOptions options;
    options.time = machine::RetraceClock::Mode::RealTime;
    machine::Pc98Machine pc98(options);
    CountingSeam counting(pc98);
    machine::install_seam(&counting);
    const uint64_t first = pc98.retrace_count();
    gdc_wait_vsyncs(3);
    EXPECT_GE(pc98.retrace_count(), first + 3);
    // Each wait is two state changes away at most; a spinning wait would read
    // the status many thousands of times.
    EXPECT_LE(counting.status_reads, 3u * 6);
    machine::install_seam(nullptr);
}

TEST_F(GdcOnMachine, DrawFlagIsClearOnThisMachine)
{
    gdc_draw_flag = 0x4000;
    gdc_init_draw_flag();
    EXPECT_EQ(gdc_draw_flag, 0);
}

} // namespace
} // namespace vantu
