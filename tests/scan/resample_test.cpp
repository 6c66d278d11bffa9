// The line resampling of the scan passes against the formulas as written: the
// two-step bilinear blend must give exactly the truncated value of the formula,
// and no map entry may leave the scanner line.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "src/scan/line_resample.h"
#include "src/scan/x_map.h"
#include "tests/common/vector_unit_names.h"

namespace vantu {
namespace {

// The bilinear formula as written, in 32-bit unsigned arithmetic.
uint8_t formula(const uint8_t* a, const uint8_t* b, uint32_t x, uint32_t f, uint32_t fy)
{
    const uint32_t g = 255 - f, gy = 255 - fy;
    return static_cast<uint8_t>(((a[x] * g + a[x + 1] * f) * fy + (b[x] * g + b[x + 1] * f) * gy) / 65025);
}

TEST(Resample, TwoStepBlendEqualsTheFormulaForEveryWeight)
{
    // Every pair of weights (f, fy) over lines of random and extreme dots: the
    // extremes (0 and 255 side by side) are where a rounding difference would show.
    std::mt19937 rng(7);
    std::vector<uint8_t> a(801), b(801);
    for (int i = 0; i < 801; ++i) {
        a[i] = i % 4 == 0 ? 255 : i % 4 == 1 ? 0 : static_cast<uint8_t>(rng());
        b[i] = i % 3 == 0 ? 0 : i % 3 == 1 ? 255 : static_cast<uint8_t>(rng());
    }
    XMap map;
    for (uint32_t f = 0; f < 255; ++f)
        for (uint32_t x = 0; x < 800; x += 7) {
            map.index.push_back(static_cast<uint16_t>(x));
            map.fraction.push_back(static_cast<uint8_t>(f));
        }
    const auto width = static_cast<uint16_t>(map.index.size());
    std::vector<uint16_t> ha(width), hb(width);
    blend_horizontal(a.data(), map, width, ha.data());
    blend_horizontal(b.data(), map, width, hb.data());
    std::vector<uint8_t> out(width);
    for (uint32_t fy = 0; fy < 255; ++fy) {
        blend_vertical(ha.data(), hb.data(), static_cast<uint8_t>(fy), width, out.data());
        for (uint32_t k = 0; k < width; ++k)
            ASSERT_EQ(out[k], formula(a.data(), b.data(), map.index[k], map.fraction[k], fy))
                << "x " << map.index[k] << " f " << int(map.fraction[k]) << " fy " << fy;
    }
}

// The vertical step against the plain division. The quotient is taken 16 or
// 8 dots at a time and the dots of a line's end one by one; every way of
// computing it must match it for every numerator there is (0 .. 255 x 65025)
// and over every horizontal blend for every weight. A unit the processor
// lacks is skipped, and says so.
class VerticalBlend : public ::testing::TestWithParam<VectorUnit> {};

TEST_P(VerticalBlend, EqualsThePlainDivision)
{
    const VectorUnit unit = GetParam();
    if (unit > vector_unit_available())
        GTEST_SKIP() << "this processor lacks the vector unit";
    // Weight 254 for A and 1 for B: numerator = 254 ha + hb reaches every value.
    const uint32_t last = 255 * 65025;
    const uint32_t line = 65000; // dots per call: 16 x 4062 + 8
    std::vector<uint16_t> ha(line), hb(line);
    std::vector<uint8_t> out(line);
    for (uint32_t first = 0; first <= last; first += line) {
        const uint32_t dots = std::min(line, last + 1 - first);
        for (uint32_t i = 0; i < dots; ++i) {
            const uint32_t n = first + i;
            ha[i] = static_cast<uint16_t>(std::min<uint32_t>(n / 254, 65025));
            hb[i] = static_cast<uint16_t>(n - 254 * ha[i]);
        }
        blend_vertical(ha.data(), hb.data(), 254, static_cast<uint16_t>(dots), out.data(), unit);
        for (uint32_t i = 0; i < dots; ++i)
            ASSERT_EQ(out[i], (first + i) / 65025) << "numerator " << first + i;
    }

    const uint16_t width = 65026 - 3; // 16 x 4063 + 8 + 7: every step of the blend
    ha.resize(width);
    for (uint32_t i = 0; i < width; ++i)
        ha[i] = static_cast<uint16_t>(i + 3);
    out.resize(width);
    for (uint16_t partner : {0, 1, 254, 255, 65024, 65025}) {
        hb.assign(width, partner);
        for (uint32_t fy = 0; fy < 255; ++fy) {
            blend_vertical(ha.data(), hb.data(), static_cast<uint8_t>(fy), width, out.data(), unit);
            for (uint32_t i = 0; i < width; ++i)
                ASSERT_EQ(out[i], (ha[i] * fy + partner * (255 - fy)) / 65025)
                    << "ha " << ha[i] << " hb " << partner << " fy " << fy;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Units, VerticalBlend, ::testing::Values(VectorUnit::None, VectorUnit::Sse2, VectorUnit::Avx2),
                         vantu::testing::vector_unit_name);

TEST(Resample, MapFollowsTheFormulaAndMirror)
{
    struct Case {
        uint16_t flags, start_x, width;
        ScanRatios ratios;
    } cases[] = {
        {0, 0, 9, {400, 400, 400, 400}},           // equal: dot k is scanner dot k
        {MODE_MIRROR, 0, 9, {400, 400, 400, 400}}, // mirrored: dot 0 is scanner dot W - 1
        {0, 13, 50, {400, 300, 400, 300}},         // reduction with an offset
        {MODE_MIRROR, 20, 45, {800, 650, 800, 650}}, // enlargement, mirrored, offset
    };
    for (const auto& c : cases) {
        ScanMode mode;
        mode.mode_flags = c.flags;
        mode.start_x = c.start_x;
        for (DotOrder order : {DotOrder::Forward, DotOrder::Backward}) {
            XMap nearest = x_map_build(mode, c.width, c.ratios, XMapKind::Nearest, order);
            XMap bilinear = x_map_build(mode, c.width, c.ratios, XMapKind::Bilinear, order);
            for (uint32_t i = 0; i < c.width; ++i) {
                const uint32_t k = order == DotOrder::Forward ? i : c.width - 1 - i; // the entry's output dot
                const uint32_t q = (c.flags & MODE_MIRROR) ? c.width - 1 - k : k;
                const uint32_t X = c.start_x + q;
                EXPECT_EQ(nearest.index[i], X * c.ratios.xs / c.ratios.xr);
                const uint32_t t = X * 255 * c.ratios.xs / c.ratios.xr;
                EXPECT_EQ(bilinear.index[i], t / 255);
                EXPECT_EQ(bilinear.fraction[i], t % 255);
            }
        }
    }
    // Mirrored, output dot 0 is scanner dot W - 1; stored backwards as well, the
    // line comes out in scanner order.
    ScanMode mirror;
    mirror.mode_flags = MODE_MIRROR;
    EXPECT_EQ(x_map_build(mirror, 9, {400, 400, 400, 400}, XMapKind::Nearest, DotOrder::Forward).index[0], 8);
    EXPECT_EQ(x_map_build(mirror, 9, {400, 400, 400, 400}, XMapKind::Nearest, DotOrder::Backward).index[0], 0);
}

TEST(Resample, FrameOffTheBedStaysInsideTheLine)
{
    // A start offset far beyond the bed: every look-up (index, and index + 1 for
    // the blend) stays within the 801-byte scanner line.
    ScanMode mode;
    mode.start_x = 60000;
    const ScanRatios ratios{800, 25, 800, 25};
    XMap nearest = x_map_build(mode, 500, ratios, XMapKind::Nearest, DotOrder::Forward);
    XMap bilinear = x_map_build(mode, 500, ratios, XMapKind::Bilinear, DotOrder::Forward);
    for (uint16_t i : nearest.index)
        EXPECT_LE(i, 800);
    for (uint16_t i : bilinear.index)
        EXPECT_LE(i + 1, 800);
}

} // namespace
} // namespace vantu
