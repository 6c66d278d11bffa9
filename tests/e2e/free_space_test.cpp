#include <gtest/gtest.h>

#include "src/driver/free_space.h"

using vantu::framing_free_space;

TEST(FramingFreeSpace, TemporaryRoomAgainstOutputRoom)
{
    struct Case {
        std::array<uint32_t, 3> temp;
        uint32_t out_free;
        uint16_t out_cluster;
        uint32_t expected;
    } cases[] = {
        // Three directories on one drive with 10,000,000 bytes; output drive 5,000,000, 4096-byte clusters.
        {{10000000, 10000000, 10000000}, 5000000, 4096, 4995904},
        // The temporary room is the smaller one.
        {{1000, 2000, 3000}, 5000000, 4096, 6000},
        // Output room not above one cluster: nothing is held back.
        {{1000000, 0, 0}, 4096, 4096, 4096},
        {{1000000, 0, 0}, 100, 4096, 100},
        // The sum saturates instead of wrapping above 4 GiB.
        {{0xFFFFFFFFu, 0xFFFFFFFFu, 1}, 0xFFFFFFFFu, 512, 0xFFFFFFFFu - 512},
        {{0x80000000u, 0x80000000u, 0x80000000u}, 0xFFFFFFFFu, 0, 0xFFFFFFFFu},
    };
    for (auto& c : cases)
        EXPECT_EQ(framing_free_space(c.temp, c.out_free, c.out_cluster), c.expected) << c.temp[0];
}
