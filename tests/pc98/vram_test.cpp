// The 8 x 8 block store into the four planes, and clearing the planes.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "common/recording_seam.h"
#include "src/pc98/vram.h"

namespace vantu {
namespace {

using test::RecordingSeam;

// It differs from 0x00 and 0xFF, the bytes a solid block writes, so such a write shows up as a
// change.
constexpr uint8_t SENTINEL = 0x5A;

// The plane byte offsets that differ from the sentinel, in any plane.
std::vector<std::size_t> touched_offsets(const RecordingSeam& seam)
{
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < machine::plane_bytes; ++i)
        for (const auto& p : seam.planes)
            if (p[i] != SENTINEL) {
                out.push_back(i);
                // One changed plane is enough, so an offset is listed once, and the list stays in
                // rising order.
                break;
            }
    return out;
}

// Pixel value of dot (x, y) read back from the planes.
unsigned dot(const RecordingSeam& seam, unsigned x, unsigned y)
{
    unsigned v = 0;
    // Bit 7 is the leftmost dot, and plane k supplies bit k of the value: x = 45 is byte 5 of its
    // line, bit 2.
    for (unsigned k = 0; k < 4; ++k)
        v |= ((seam.planes[k][80 * y + x / 8] >> (7 - x % 8)) & 1u) << k;
    return v;
}

TEST(VramPutBlock, WritesTheEightRowsOfTheBlockOnly)
{
    struct Case {
        uint8_t xb, yb;      // block position
        std::size_t first;   // offset of its top row
    };
    // A block row is eight lines of 80 bytes, so (3, 2) starts at 2 x 640 + 3 = 1283. Block (79,
    // 49) starts at 31439 and its last row is at 31999, the final byte of a 640 x 400 plane.
    for (Case c : {Case{0, 0, 0}, Case{79, 49, 31439}, Case{3, 2, 1283}}) {
        RecordingSeam seam;
        for (auto& p : seam.planes)
            p.fill(SENTINEL);
        test::SeamScope scope(seam);
        std::array<uint8_t, 64> pixels{};
        pixels.fill(0x0F); // every plane bit set: no row can equal the sentinel
        vram_put_block(c.xb, c.yb, pixels.data());
        std::vector<std::size_t> expected;
        for (std::size_t r = 0; r < 8; ++r)
            expected.push_back(c.first + 80 * r);
        EXPECT_EQ(touched_offsets(seam), expected) << "block " << int(c.xb) << "," << int(c.yb);
        EXPECT_TRUE(seam.calls.empty()) << "no port traffic";
    }
}

TEST(VramPutBlock, EveryPixelLandsOnItsDotAgainstAPlainReference)
{
    RecordingSeam seam;
    test::SeamScope scope(seam);
    std::array<uint8_t, 64> pixels{};
    // The row term i / 8 makes rows differ by more than a shift: pixel 0 is 0xA0, value 0, and
    // pixel 8 is 57 ^ 0xA0 = 0x99, value 9, which must land on dot (40, 57).
    for (unsigned i = 0; i < 64; ++i)
        pixels[i] = static_cast<uint8_t>((i * 7 + i / 8) ^ 0xA0); // asymmetric, high nibble junk
    vram_put_block(5, 7, pixels.data());
    for (unsigned r = 0; r < 8; ++r)
        for (unsigned c = 0; c < 8; ++c)
            EXPECT_EQ(dot(seam, 40 + c, 56 + r), pixels[8 * r + c] & 0x0Fu) << "row " << r << " pixel " << c;
}

TEST(VramPutBlock, HighNibbleIsIgnoredAndTheBlockReplacesThePlanes)
{
    RecordingSeam seam_a, seam_b;
    std::array<uint8_t, 64> a{}, b{};
    a.fill(0xF7);
    b.fill(0x07);
    for (auto& p : seam_b.planes)
        p.fill(0xFF); // whatever was there before is replaced, not merged
    {
        test::SeamScope scope(seam_a);
        vram_put_block(10, 10, a.data());
    }
    {
        test::SeamScope scope(seam_b);
        vram_put_block(10, 10, b.data());
    }
    for (unsigned r = 0; r < 8; ++r)
        for (unsigned k = 0; k < 4; ++k) {
            // Block row 10 starts at 10 x 640 = 6400.
            std::size_t at = 10 + 6400 + 80 * r;
            EXPECT_EQ(seam_a.planes[k][at], seam_b.planes[k][at]) << "plane " << k << " row " << r;
            // Value 7 sets bits 0 to 2, so plane 3 must become 0 even in seam_b, where it held
            // 0xFF.
            EXPECT_EQ(seam_a.planes[k][at], k < 3 ? 0xFF : 0x00);
        }
}

TEST(VramPutBlock, BlocksOutsideTheScreenChangeNothing)
{
    RecordingSeam seam;
    for (auto& p : seam.planes)
        p.fill(SENTINEL);
    test::SeamScope scope(seam);
    std::array<uint8_t, 64> pixels{};
    pixels.fill(0x0F);
    // 80 and 50 are the first positions past the last column and row. Without a check, block (80,
    // 0) would land at offset 80, the left end of the next line.
    for (auto [xb, yb] : {std::pair<uint8_t, uint8_t>{80, 0}, {0, 50}, {255, 255}})
        vram_put_block(xb, yb, pixels.data());
    EXPECT_TRUE(touched_offsets(seam).empty());
}

TEST(VramClear, ZeroesAllFourPlanes)
{
    RecordingSeam seam;
    // Starting from all ones means each bit has to be cleared by the call.
    for (auto& p : seam.planes)
        p.fill(0xFF);
    test::SeamScope scope(seam);
    vram_clear();
    for (const auto& p : seam.planes)
        for (uint8_t b : p)
            ASSERT_EQ(b, 0);
}

} // namespace
} // namespace vantu
