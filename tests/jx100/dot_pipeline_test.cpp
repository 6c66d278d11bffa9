// Grey, brightness, tone curves and depth of the scanner's samples.
#include <gtest/gtest.h>

#include "jx100/dot_pipeline.h"

namespace vantu::jx100 {
namespace {

// Shares of 299, 587 and 114 per thousand for red, green and blue, the fraction dropped: green
// alone is 149.685 and gives 149.
TEST(DotPipeline, GreyWeights)
{
    EXPECT_EQ(grey_value(255, 255, 255), 255);
    EXPECT_EQ(grey_value(255, 0, 0), 76);
    EXPECT_EQ(grey_value(0, 255, 0), 149);
    EXPECT_EQ(grey_value(0, 0, 255), 29);
    EXPECT_EQ(grey_value(200, 100, 10), 119);
}

TEST(DotPipeline, BrightnessIsAddedAndCapped)
{
    // Each step of b adds 16, starting from nothing at -3, so 0 adds 48. Values outside -3..3
    // count as the nearer end: 127 adds 96, as 3 does. For b = -1, 250 + 32 = 282 is capped at
    // 255.
    struct Case {
        int8_t b;
        uint8_t v, out; // at depth 8 the sample is out >> 2
    };
    for (Case c : {Case{-3, 100, 100}, Case{0, 100, 148}, Case{3, 100, 196}, Case{3, 200, 255}, Case{-128, 100, 100},
                   Case{127, 100, 196}, Case{-1, 250, 255}}) {
        EXPECT_EQ(DotPipeline(c.b, 1, 8).sample(c.v), c.out >> 2) << int{c.b} << " " << int{c.v};
    }
}

TEST(DotPipeline, ToneCurvesKeepTheEndsAndNeverFall)
{
    for (uint8_t z : {0, 1, 2, 16, 32, 7}) {
        SCOPED_TRACE(int{z});
        EXPECT_EQ(tone_curve(z, 0), 0);
        EXPECT_EQ(tone_curve(z, 255), 255);
        // v is wider than a byte: a uint8_t would wrap from 255 to 0 and the loop would not end.
        for (unsigned v = 1; v < 256; ++v)
            ASSERT_GE(tone_curve(z, static_cast<uint8_t>(v)), tone_curve(z, static_cast<uint8_t>(v - 1))) << v;
    }
    EXPECT_EQ(tone_curve(1, 128), 128);
    // 7 is no known curve and gives what curve 1 gives.
    EXPECT_EQ(tone_curve(7, 128), 128);
    EXPECT_EQ(tone_curve(0, 128), 159);
    EXPECT_EQ(tone_curve(16, 128), 191);
    EXPECT_EQ(tone_curve(32, 128), 96);
    // Curve 2 is 2 * v - 128 held within 0..255: 64 gives 0, 192 gives 256 and so 255.
    EXPECT_EQ(tone_curve(2, 64), 0);
    EXPECT_EQ(tone_curve(2, 128), 128);
    EXPECT_EQ(tone_curve(2, 192), 255);
}

TEST(DotPipeline, DepthGivesTheSampleWidth)
{
    struct Case {
        uint8_t depth;
        uint8_t v, sample;
    };
    // Depths 8 and 6 both keep the top six bits (130 >> 2 = 32), 4 keeps four, and 1 compares with
    // 128. The unknown depth 3 is treated as six bits.
    for (Case c : {Case{8, 255, 63}, Case{8, 3, 0}, Case{8, 4, 1}, Case{6, 130, 32}, Case{4, 255, 15}, Case{4, 31, 1},
                   Case{1, 127, 0}, Case{1, 128, 1}, Case{3, 255, 63}}) {
        EXPECT_EQ(DotPipeline(-3, 1, c.depth).sample(c.v), c.sample) << int{c.depth} << " " << int{c.v};
    }
}

} // namespace
} // namespace vantu::jx100
