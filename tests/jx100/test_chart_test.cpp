// The built-in test chart: size and the parts a user looks for.
#include <gtest/gtest.h>

#include <vector>

#include "jx100/test_chart.h"

namespace vantu::jx100 {
namespace {

// Returns the three channels as a vector so that one EXPECT_EQ compares a whole pixel and prints
// its values on failure.
std::vector<uint8_t> pixel(const BedPicture& p, uint32_t x, uint32_t y)
{
    return {p.at(x, y, 0), p.at(x, y, 1), p.at(x, y, 2)};
}

const std::vector<uint8_t> WHITE{255, 255, 255};
const std::vector<uint8_t> BLACK{0, 0, 0};

TEST(TestChart, PartsWhereTheyAreMeant)
{
    const BedPicture c = draw_test_chart();
    // Size is asserted, not just expected: the reads below would leave a smaller picture.
    ASSERT_EQ(c.width, CHART_WIDTH);
    ASSERT_EQ(c.height, CHART_HEIGHT);
    ASSERT_EQ(c.rgb.size(), 800u * 1280u * 3u);

    EXPECT_EQ(pixel(c, 5, 5), WHITE);
    EXPECT_EQ(pixel(c, 795, 1275), WHITE);

    for (unsigned k = 0; k < 16; ++k) {
        const uint8_t v = chart_wedge_level(k);
        // Wedge steps are 45 pixels apart, and 22 lands near the middle of each, away from its
        // edges. The parentheses around the vector keep the macro from splitting its argument at
        // the commas.
        EXPECT_EQ(pixel(c, CHART_WEDGE_LEFT + 45 * k + 22, CHART_WEDGE_TOP + 80), (std::vector<uint8_t>{v, v, v}))
            << k;
    }
    EXPECT_EQ(chart_wedge_level(15), 255);

    const std::vector<std::vector<uint8_t>> patches = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255}, {0, 255, 255},
                                                       {255, 0, 255}, {255, 255, 0}, {0, 0, 0},   {128, 128, 128}};
    for (unsigned k = 0; k < patches.size(); ++k)
        EXPECT_EQ(pixel(c, CHART_PATCH_LEFT + 90 * k + 45, CHART_PATCH_TOP + 80), patches[k]) << k;

    // The one-pixel lines alternate black and white; the label has ink.
    EXPECT_EQ(pixel(c, 40, CHART_LINES_TOP + 100), BLACK);
    EXPECT_EQ(pixel(c, 41, CHART_LINES_TOP + 100), WHITE);
    EXPECT_EQ(pixel(c, 42, CHART_LINES_TOP + 100), BLACK);
    // Counts black by the red channel alone over the label's 35 rows. The bound is loose, so it
    // asks for visible text without fixing the letter shapes.
    unsigned ink = 0;
    for (uint32_t y = CHART_LABEL_TOP; y < CHART_LABEL_TOP + 35; ++y)
        for (uint32_t x = 0; x < CHART_WIDTH; ++x)
            ink += c.at(x, y, 0) == 0;
    EXPECT_GT(ink, 1000u);

    // On a ring, and between two rings.
    EXPECT_EQ(pixel(c, CHART_CIRCLE_X + 40, CHART_CIRCLE_Y), BLACK);
    // Distances 40 and 240 from the centre fall on rings, 60 falls between two.
    EXPECT_EQ(pixel(c, CHART_CIRCLE_X, CHART_CIRCLE_Y + 240), BLACK);
    EXPECT_EQ(pixel(c, CHART_CIRCLE_X + 60, CHART_CIRCLE_Y), WHITE);
}

} // namespace
} // namespace vantu::jx100
