// Three planes into pixels: every way of computing it against the plain
// definition, forwards and backwards, over lengths that end inside and at the
// edges of the sixteen-pixel steps. A unit the processor lacks is skipped,
// and says so.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "src/writers/pixel_interleave.h"
#include "tests/common/vector_unit_names.h"

namespace vantu {
namespace {

class Interleave : public ::testing::TestWithParam<VectorUnit> {};

TEST_P(Interleave, EqualsThePlainDefinition)
{
    const VectorUnit unit = GetParam();
    if (unit > vector_unit_available())
        GTEST_SKIP() << "this processor lacks the vector unit";
    const std::size_t lengths[] = {0, 1, 15, 16, 17, 31, 32, 33, 47, 48, 49, 100, 65510};
    for (const ReadOrder order : {ReadOrder::Forward, ReadOrder::Backward}) {
        for (const std::size_t n : lengths) {
            std::vector<uint8_t> plane[3];
            for (int p = 0; p < 3; ++p) {
                plane[p].resize(n);
                for (std::size_t i = 0; i < n; ++i)
                    plane[p][i] = static_cast<uint8_t>((i * 2654435761u >> (8 + 5 * p)) ^ (p * 85));
            }
            // One guard byte after the pixels: nothing may be written beyond them.
            std::vector<uint8_t> out(3 * n + 1, 0xA5);
            interleave_three(plane[0].data(), plane[1].data(), plane[2].data(), n, order, out.data(), unit);
            for (std::size_t i = 0; i < n; ++i) {
                const std::size_t k = order == ReadOrder::Forward ? i : n - 1 - i;
                for (int p = 0; p < 3; ++p)
                    ASSERT_EQ(out[3 * i + p], plane[p][k])
                        << "pixel " << i << " of " << n << ", plane " << p
                        << (order == ReadOrder::Forward ? ", forward" : ", backward");
            }
            EXPECT_EQ(out[3 * n], 0xA5) << n << " pixels: a byte written beyond them";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Units, Interleave,
                         ::testing::Values(VectorUnit::None, VectorUnit::Sse2, VectorUnit::Ssse3),
                         vantu::testing::vector_unit_name);

} // namespace
} // namespace vantu
