// Port traffic of the GDC operations: every status read and every write, in order.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/recording_seam.h"
#include "src/pc98/gdc.h"

namespace vantu {
namespace {

using test::RecordingSeam;
using test::SeamCall;

// With this answer a wait for FIFO room passes on its first read, so the expected traffic has one
// read per write.
constexpr uint8_t IDLE_STATUS = 0x04; // FIFO empty, not drawing, no retrace

// The traffic of writing `bytes` through gdc_command/gdc_param: one status
// read before each write.
struct Expect {
    std::vector<SeamCall> calls;
    Expect& command(uint8_t b) { return write(GDC_COMMAND, b); }
    Expect& param(uint8_t b) { return write(GDC_STATUS, b); }
    // Low byte first: 0x1234 goes out as 0x34 then 0x12, each after its own status read, so a word
    // adds four calls.
    Expect& word(uint16_t w) { return param(static_cast<uint8_t>(w & 0xFF)).param(static_cast<uint8_t>(w >> 8)); }
    Expect& write(uint16_t port, uint8_t b)
    {
        calls.push_back(SeamCall::in8(GDC_STATUS, IDLE_STATUS));
        calls.push_back(SeamCall::out8(port, b));
        return *this;
    }
};

struct TrafficCase {
    std::string name;               // what is exercised
    uint16_t draw_flag;             // gdc_draw_flag in force
    std::function<void()> run;      // the operation
    std::vector<SeamCall> expected; // its exact traffic
};

class GdcTraffic : public ::testing::TestWithParam<TrafficCase> {};

TEST_P(GdcTraffic, WritesExactlyTheBytesOfTheOperation)
{
    RecordingSeam seam;
    seam.in8_default[GDC_STATUS] = IDLE_STATUS;
    test::SeamScope scope(seam);
    gdc_draw_flag = GetParam().draw_flag;
    GetParam().run();
    EXPECT_EQ(seam.calls, GetParam().expected);
    // The flag is a global, so it goes back to 0 for later tests; EXPECT_EQ does not return early,
    // so a mismatch still gets here.
    gdc_draw_flag = 0;
}

// Dot (165, 100) lies in word 40 x 100 + 165 / 16 = 4010, and its place in that word, 165 % 16 =
// 5, is sent in the high nibble as 0x50. The rectangle sends its height in the second and fifth
// words and its width in the third; a draw flag of 0x4000 turns the first word from 0x0003 into
// 0x4003. Case names become gtest names, so they must be unique and hold just letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Operations, GdcTraffic,
    ::testing::Values(
        TrafficCase{"command_complement", 0, [] { gdc_command(0x21); }, Expect{}.command(0x21).calls},
        TrafficCase{"param", 0, [] { gdc_param(0x5A); }, Expect{}.param(0x5A).calls},
        TrafficCase{"param_word_low_byte_first", 0, [] { gdc_param_word(0x1234); }, Expect{}.word(0x1234).calls},
        TrafficCase{"pattern", 0, [] { gdc_set_pattern(0x7878); }, Expect{}.command(0x78).word(0x7878).calls},
        TrafficCase{"cursor_last_dot", 0, [] { gdc_set_cursor(639, 399); },
                    Expect{}.command(0x49).word(0x3E7F).param(0xF0).calls},
        TrafficCase{"cursor_origin", 0, [] { gdc_set_cursor(0, 0); }, Expect{}.command(0x49).word(0).param(0).calls},
        TrafficCase{"cursor_inside_word", 0, [] { gdc_set_cursor(165, 100); },
                    Expect{}.command(0x49).word(4010).param(0x50).calls},
        TrafficCase{"rectangle", 0, [] { gdc_rectangle(319, 199); },
                    Expect{}.command(0x4C).param(0x40).word(0x0003).word(199).word(319).word(0xFFFF).word(199)
                        .command(0x6C).calls},
        TrafficCase{"rectangle_with_draw_flag", 0x4000, [] { gdc_rectangle(15, 15); },
                    Expect{}.command(0x4C).param(0x40).word(0x4003).word(15).word(15).word(0xFFFF).word(15)
                        .command(0x6C).calls}),
    [](const ::testing::TestParamInfo<TrafficCase>& c) { return c.param.name; });

// Bit 1 alone holds the write back: 0x02 and 0x06 are read again, and 0x04 lets the command out.
TEST(GdcWaits, FifoWaitReadsUntilNotFull)
{
    RecordingSeam seam;
    seam.queue_in8(GDC_STATUS, {0x02, 0x06, 0x04});
    test::SeamScope scope(seam);
    gdc_command(0x21);
    std::vector<SeamCall> expected{SeamCall::in8(GDC_STATUS, 0x02), SeamCall::in8(GDC_STATUS, 0x06),
                                   SeamCall::in8(GDC_STATUS, 0x04), SeamCall::out8(GDC_COMMAND, 0x21)};
    EXPECT_EQ(seam.calls, expected);
}

// The loop must reject 0x00 (not empty), 0x0C (empty but drawing) and 0x08 (drawing), and accept
// 0x24, where the retrace bit does not matter. One write and four reads make the five calls.
TEST(GdcWaits, IdleWaitTouchesTheWaitPortThenNeedsEmptyAndNotDrawing)
{
    RecordingSeam seam;
    seam.queue_in8(GDC_STATUS, {0x00, 0x0C, 0x08, 0x24});
    test::SeamScope scope(seam);
    gdc_wait_idle();
    ASSERT_EQ(seam.calls.size(), 5u);
    EXPECT_EQ(seam.calls[0].kind, SeamCall::Kind::Out8);
    EXPECT_EQ(seam.calls[0].port, IO_WAIT);
    for (std::size_t i = 1; i < 5; ++i)
        EXPECT_EQ(seam.calls[i].kind, SeamCall::Kind::In8);
}

// The wait first reads until bit 5 is clear, then until it is set. Starting inside a retrace that
// takes 3 + 2 reads, outside it 1 + 2; the status left in each queue shows that the wait stops at
// once.
TEST(GdcWaits, VsyncWaitsForTheStartOfTheNextRetrace)
{
    struct Case {
        std::string name;               // where the wait begins
        std::vector<uint8_t> statuses;  // what port 0xA0 answers
        std::size_t reads;              // reads until the wait returns
    };
    const Case cases[] = {
        {"inside_a_retrace", {0x24, 0x24, 0x04, 0x04, 0x24, 0x24}, 5},
        {"outside_a_retrace", {0x04, 0x04, 0x24, 0x24}, 3},
    };
    for (const Case& c : cases) {
        RecordingSeam seam;
        for (uint8_t s : c.statuses)
            seam.queue_in8(GDC_STATUS, {s});
        test::SeamScope scope(seam);
        gdc_wait_vsync();
        EXPECT_EQ(seam.calls.size(), c.reads) << c.name;
    }
}

TEST(GdcWaits, VsyncsCountsRetracesAndZeroReadsNothing)
{
    RecordingSeam seam;
    seam.in8_default[GDC_STATUS] = IDLE_STATUS;
    test::SeamScope scope(seam);
    gdc_wait_vsyncs(0);
    EXPECT_TRUE(seam.calls.empty());

    // The first wait uses 0x04, 0x24; the second begins inside that retrace and uses 0x24, 0x04,
    // 0x24.
    seam.queue_in8(GDC_STATUS, {0x04, 0x24, 0x24, 0x04, 0x24});
    gdc_wait_vsyncs(2);
    EXPECT_EQ(seam.calls.size(), 5u);
}

TEST(GdcDrawFlag, FollowsBit2OfTheBiosByteWithoutPortTraffic)
{
    RecordingSeam seam;
    test::SeamScope scope(seam);
    // 0xFB has every bit but bit 2 set and must still give 0, so no other bit can be the source.
    for (auto [byte, flag] : {std::pair<uint8_t, uint16_t>{0x00, 0}, {0x04, 0x4000}, {0xFB, 0}, {0xFF, 0x4000}}) {
        seam.bios_area[machine::bios_gdc_flags_address] = byte;
        gdc_init_draw_flag();
        EXPECT_EQ(gdc_draw_flag, flag) << "BIOS byte " << int(byte);
    }
    EXPECT_TRUE(seam.calls.empty());
    // The last case leaves 0x4000 in the global, which would change the rectangle traffic of later
    // tests.
    gdc_draw_flag = 0;
}

} // namespace
} // namespace vantu
