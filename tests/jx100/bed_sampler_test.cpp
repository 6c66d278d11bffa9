// Sampling the bed picture: area-weighted means, halves up, against a plain
// computation over every pixel for a table of geometries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/bed_pictures.h"
#include "jx100/bed_sampler.h"

namespace vantu::jx100 {
namespace {

// Dot i of line j by the formula, looking at every pixel of the picture.
uint8_t reference(const BedPicture& p, uint32_t dots, uint32_t lines, uint32_t i, uint32_t j, unsigned c)
{
    // In units of 1/(dots) pixel across and 1/(lines) pixel along.
    uint64_t sum = 0;
    for (uint32_t y = 0; y < p.height; ++y) {
        const int64_t wy = std::min<int64_t>((j + 1) * int64_t{p.height}, (y + 1) * int64_t{lines}) -
                           std::max<int64_t>(j * int64_t{p.height}, y * int64_t{lines});
        if (wy <= 0)
            continue;
        for (uint32_t x = 0; x < p.width; ++x) {
            const int64_t wx = std::min<int64_t>((i + 1) * int64_t{p.width}, (x + 1) * int64_t{dots}) -
                               std::max<int64_t>(i * int64_t{p.width}, x * int64_t{dots});
            if (wx > 0)
                sum += static_cast<uint64_t>(wx * wy) * p.at(x, y, c);
        }
    }
    const uint64_t area = uint64_t{p.width} * p.height;
    return static_cast<uint8_t>((2 * sum + area) / (2 * area)); // nearest, halves up
}

TEST(BedSampler, MatchesThePlainFormula)
{
    struct Case {
        uint32_t width, height, dots, lines;
    };
    for (Case c : {Case{37, 23, 10, 16}, Case{10, 16, 37, 23}, Case{64, 48, 16, 16}, Case{1, 1, 4, 4},
                   Case{9, 3, 4, 2}, Case{13, 11, 5, 8}, Case{100, 7, 100, 160},
                   Case{2000, 1, 7, 12}, Case{1, 900, 9, 5}, Case{3, 500, 400, 16}, Case{700, 2, 3, 640}}) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " at " << c.dots << "x" << c.lines);
        const BedPicture p = testing::noise_picture(c.width, c.height, c.width * 31 + c.lines);
        PictureRows rows(p, c.dots, c.lines);
        BedSampler s(rows, c.dots);
        std::vector<uint8_t> rgb;
        for (uint32_t j = 0; j < c.lines; ++j) {
            s.line(j, rgb);
            ASSERT_EQ(rgb.size(), 3u * c.dots);
            for (uint32_t i = 0; i < c.dots; ++i)
                for (unsigned ch = 0; ch < 3; ++ch)
                    ASSERT_EQ(rgb[3 * i + ch], reference(p, c.dots, c.lines, i, j, ch)) << i << "," << j;
        }
    }
}

TEST(BedSampler, PictureOfTheDotGridIsTakenPixelForPixel)
{
    const BedPicture p = testing::noise_picture(400, 640, 9);
    PictureRows rows(p, 400, 640);
    BedSampler s(rows, 400);
    std::vector<uint8_t> rgb;
    for (uint32_t j : {0u, 1u, 333u, 639u}) {
        s.line(j, rgb);
        EXPECT_TRUE(std::equal(rgb.begin(), rgb.end(), p.rgb.begin() + std::ptrdiff_t{j} * 400 * 3)) << j;
    }
}

TEST(BedSampler, HalvesRoundUpAndLinesBeyondTheBedAreWhite)
{
    BedPicture p = blank_picture(2, 1);
    const uint8_t left[3] = {0, 2, 254};
    const uint8_t right[3] = {1, 3, 255};
    for (unsigned c = 0; c < 3; ++c) {
        p.rgb[c] = left[c];
        p.rgb[3 + c] = right[c];
    }
    PictureRows rows(p, 1, 2);
    BedSampler s(rows, 1);
    std::vector<uint8_t> rgb;
    s.line(0, rgb);
    EXPECT_EQ(rgb, (std::vector<uint8_t>{1, 3, 255}));
    s.line(2, rgb);
    EXPECT_EQ(rgb, (std::vector<uint8_t>{255, 255, 255}));
}

} // namespace
} // namespace vantu::jx100
