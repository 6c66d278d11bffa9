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

TEST(BedSampler, OneChannelIsThatChannelOfAll)
{
    // Rows wider than lines (reduced first) and narrower (summed per column),
    // lines sharing rows and rows sharing lines, and lines beyond the picture.
    struct Case {
        uint32_t width, height, dots, lines;
    };
    for (Case c : {Case{37, 23, 10, 16}, Case{10, 16, 37, 23}, Case{800, 4, 800, 4}, Case{13, 11, 5, 8},
                   Case{3, 500, 400, 16}}) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " at " << c.dots << "x" << c.lines);
        const BedPicture p = testing::noise_picture(c.width, c.height, c.width + 7 * c.lines);
        PictureRows all_rows(p, c.dots, c.lines);
        BedSampler all(all_rows, c.dots);
        std::vector<PictureRows> rows;
        std::vector<BedSampler> one;
        rows.reserve(3);
        one.reserve(3);
        for (unsigned ch = 0; ch < 3; ++ch) {
            rows.emplace_back(p, c.dots, c.lines);
            one.emplace_back(rows.back(), c.dots, static_cast<LineChannels>(ch));
        }
        std::vector<uint8_t> rgb, single;
        for (uint32_t j = 0; j < c.lines + 2; ++j) {
            all.line(j, rgb);
            for (unsigned ch = 0; ch < 3; ++ch) {
                one[ch].line(j, single);
                ASSERT_EQ(single.size(), c.dots);
                for (uint32_t i = 0; i < c.dots; ++i)
                    ASSERT_EQ(single[i], rgb[3 * i + ch]) << "dot " << i << " line " << j << " channel " << ch;
            }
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

// The rows of a picture told with a geometry of its own (lengths in any units).
class UnitRows : public LineSource {
public:
    UnitRows(const BedPicture& p, const SourceGeometry& g) : m_picture(p), m_geometry(g) {}
    const SourceGeometry& geometry() const override { return m_geometry; }
    const uint8_t* next_row() override { return m_next < m_picture.height ? m_picture.row(m_next++) : nullptr; }

private:
    const BedPicture& m_picture;
    SourceGeometry m_geometry;
    uint32_t m_next = 0;
};

// The overlap of [a, a + la) and [b, b + lb).
int64_t overlap(int64_t a, int64_t la, int64_t b, int64_t lb)
{
    return std::max<int64_t>(0, std::min(a + la, b + lb) - std::max(a, b));
}

// Dot i of line j by the formula in the geometry's own units, in 128-bit
// arithmetic, with the parts no pixel covers counted as white.
uint8_t reference_in_units(const BedPicture& p, const SourceGeometry& g, uint32_t i, uint32_t j, unsigned c)
{
    const auto cx = static_cast<int64_t>(g.x.cell), cy = static_cast<int64_t>(g.y.cell);
    const auto px = static_cast<int64_t>(g.x.pixel), py = static_cast<int64_t>(g.y.pixel);
    unsigned __int128 sum = 0, covered = 0;
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.width; ++x) {
            const auto w = static_cast<unsigned __int128>(overlap(i * cx, cx, g.x.origin + x * px, px)) *
                           static_cast<unsigned __int128>(overlap(j * cy, cy, g.y.origin + y * py, py));
            sum += w * p.at(x, y, c);
            covered += w;
        }
    const auto area = static_cast<unsigned __int128>(cx) * static_cast<unsigned __int128>(cy);
    sum += 255 * (area - covered);
    return static_cast<uint8_t>((2 * sum + area) / (2 * area));
}

TEST(BedSampler, LongestLengthsKeepTheExactMean)
{
    // Cells just below the longest kept (2^27 units, so a dot's area is near
    // 2^54 and its sums near 2^62) against pixels of an unrelated length, the
    // picture shifted so that dots at its edges are partly white: the
    // rounding of every mean must be the formula's.
    SourceGeometry g;
    g.x = {-12345679, 100000007, (1ull << 27) - 1, 7};
    g.y = {98765431, 77777777, (1ull << 27) - 3, 5};
    const BedPicture p = testing::noise_picture(7, 5, 3);
    UnitRows rows(p, g);
    const uint32_t dots = 7, lines = 6;
    BedSampler s(rows, dots);
    std::vector<uint8_t> rgb;
    for (uint32_t j = 0; j < lines; ++j) {
        s.line(j, rgb);
        for (uint32_t i = 0; i < dots; ++i)
            for (unsigned ch = 0; ch < 3; ++ch)
                ASSERT_EQ(rgb[3 * i + ch], reference_in_units(p, g, i, j, ch)) << i << "," << j << " channel " << ch;
    }

    // A mean one part in 2 x area below a half: with odd cells cx and cy, k + 1
    // on one diagonal of 2 x 2 pixels and k on the other, and the pixel corner
    // at ((cx + 1) / 2, (cy - 1) / 2), the mean is k + 1/2 - 1 / (2 cx cy).
    // It rounds down to k, though the quotient lies closer to k + 1 than double
    // precision can tell.
    const uint64_t cx = (1ull << 27) - 1, cy = (1ull << 27) - 1; // a double quotient would round up
    SourceGeometry corner;
    corner.x = {static_cast<int64_t>((cx + 1) / 2) - static_cast<int64_t>(cx), cx, cx, 2};
    corner.y = {static_cast<int64_t>((cy - 1) / 2) - static_cast<int64_t>(cy), cy, cy, 2};
    const uint8_t k[3] = {254, 0, 127};
    BedPicture q = blank_picture(2, 2);
    for (unsigned ch = 0; ch < 3; ++ch) {
        q.rgb[(0 * 2 + 0) * 3 + ch] = static_cast<uint8_t>(k[ch] + 1);
        q.rgb[(1 * 2 + 1) * 3 + ch] = static_cast<uint8_t>(k[ch] + 1);
        q.rgb[(0 * 2 + 1) * 3 + ch] = k[ch];
        q.rgb[(1 * 2 + 0) * 3 + ch] = k[ch];
    }
    UnitRows corner_rows(q, corner);
    BedSampler corner_sampler(corner_rows, 1);
    corner_sampler.line(0, rgb);
    EXPECT_EQ(rgb, (std::vector<uint8_t>{254, 0, 127}));
    EXPECT_EQ(reference_in_units(q, corner, 0, 0, 0), 254);
}

} // namespace
} // namespace vantu::jx100
