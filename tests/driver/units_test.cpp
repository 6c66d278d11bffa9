// Resolution units: the worked values and the rounding that makes the two
// directions differ.
#include <gtest/gtest.h>

#include "src/driver/units.h"

using namespace vantu;

TEST(Units, WorkedValues)
{
    struct Case {
        uint16_t from;
        uint32_t value;
        uint16_t to;
        uint32_t result;
    } cases[] = {
        {1, 80, 0, 8000},    // 8.0 dots per mm
        {1, 640, 0, 64000},
        {5, 1016, 0, 4001},  // 101.6 ppi: the rounding term is half the multiplier
        {5, 4000, 0, 15750},
        {5, 254, 0, 1001},
        {3, 8, 0, 8500},
        {4, 400, 0, 15748},
        {0, 4000, 5, 1016},
        {0, 64000, 5, 16256},
        {0, 4000, 2, 400},
        {0, 4000, 4, 101},
        {0, 8500, 3, 8},
        {2, 400, 0, 4000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(unit_convert(c.from, c.value, c.to), c.result) << c.from << ":" << c.value << " -> " << c.to;
        auto [unit, v] = unit_pack(c.from, c.value, c.to);
        EXPECT_EQ(unit, c.to);
        EXPECT_EQ(v, c.result);
    }
}

TEST(Units, ThereAndBackIsNotTheSame)
{
    uint32_t tenths = unit_convert(UNIT_DOTS_PER_METRE, 4000, UNIT_TENTH_PPI);
    EXPECT_EQ(tenths, 1016u);
    EXPECT_EQ(unit_convert(UNIT_TENTH_PPI, tenths, UNIT_DOTS_PER_METRE), 4001u);
}
