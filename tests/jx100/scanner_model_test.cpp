// The scanner's side of the protocol, port by port: attach, commands, blocks,
// passes, acknowledgements, cancel, release and the faults.
#include <gtest/gtest.h>

#include "common/bed_pictures.h"
#include "jx100/card_rig.h"

namespace vantu::jx100::test {
namespace {

using State = ScannerModel::State;

// Step 100 (R 50, H 50): 100 dots a line, 160 lines on the bed.
constexpr uint16_t R100 = 50;
constexpr uint8_t H100 = 50;

// The answer is counted in retraces, not in polls: two frames leave the status at 0, the third
// brings the reply. Reading the reply byte clears the status.
TEST(ScannerModel, AttachIsAnsweredAfterTheRetracesAsked)
{
    ScannerFaults f;
    f.answer = 3;
    CardRig rig(blank_picture(10, 10), f);
    EXPECT_EQ(rig.status(), 0x00);
    rig.bus.out8(ST, CONTROL_ATTACH);
    EXPECT_EQ(rig.model().state(), State::Attaching);
    // Neither a read of the data port nor a release byte disturbs an attach in progress; it still
    // ends in Ready.
    rig.bus.in8(DA);
    rig.send(BYTE_RELEASE);
    rig.frames(2);
    EXPECT_EQ(rig.status(), 0x00);
    rig.frames(1);
    EXPECT_EQ(rig.status(), STATUS_REPLY);
    EXPECT_EQ(rig.bus.in8(DA), 0x00);
    EXPECT_EQ(rig.model().state(), State::Ready);
    EXPECT_EQ(rig.status(), 0x00);
}

// Here the control port goes back to idle before the fifth retrace, and that gives the attach up.
// Ten frames, twice the delay, show that no late reply comes. The release byte alone would not do
// it, as the test above shows.
TEST(ScannerModel, AttachGivenUpBeforeTheAnswer)
{
    ScannerFaults f;
    f.answer = 5;
    CardRig rig(blank_picture(10, 10), f);
    rig.bus.out8(ST, CONTROL_ATTACH);
    rig.send(BYTE_RELEASE);
    rig.bus.out8(ST, CONTROL_IDLE);
    rig.frames(10);
    EXPECT_EQ(rig.status(), 0x00);
    EXPECT_EQ(rig.model().state(), State::Idle);
}

// Parameter bytes are counted off by the command they belong to, so a zero among them is stored as
// a value and the release count stays 0.
TEST(ScannerModel, CommandsSetTheScanAndAZeroParameterIsNoRelease)
{
    CardRig rig(blank_picture(10, 10));
    rig.attach();
    // An unknown letter takes no parameters: the ESC that follows is read as the start of a new
    // command.
    rig.send({BYTE_ESC, 'Q'}); // unknown: ignored
    // R takes 16-bit values, low byte first, so 0x02 0x01 is 0x0102. H takes a single byte for
    // each axis.
    rig.send({BYTE_ESC, 'R', 0x02, 0x01, 0x04, 0x03, BYTE_ESC, 'H', 0x05, 0x06});
    // Four 16-bit values, low byte first: x start 0, y start 9, x count 11, y count 0.
    rig.send({BYTE_ESC, 'A', 0x00, 0x00, 0x09, 0x00, 0x0B, 0x00, 0x00, 0x00});
    // L is a signed byte: 0xFE is read back as -2.
    rig.send({BYTE_ESC, 'D', 4, BYTE_ESC, 'C', 1, BYTE_ESC, 'L', 0xFE, BYTE_ESC, 'Z', 16, BYTE_ESC, 'B', 0x13});
    const ScannerSettings& s = rig.model().settings();
    EXPECT_EQ(s.x_r, 0x0102);
    EXPECT_EQ(s.y_r, 0x0304);
    EXPECT_EQ(s.x_h, 5);
    EXPECT_EQ(s.y_h, 6);
    EXPECT_EQ(s.x_start, 0);
    EXPECT_EQ(s.y_start, 9);
    EXPECT_EQ(s.x_count, 11);
    EXPECT_EQ(s.y_count, 0);
    EXPECT_EQ(s.depth, 4);
    EXPECT_EQ(s.colour, 1);
    EXPECT_EQ(s.brightness, -2);
    EXPECT_EQ(s.z_mode, 16);
    EXPECT_EQ(s.flags, 0x13);
    EXPECT_EQ(rig.model().state(), State::Ready);
    EXPECT_EQ(rig.model().releases(), 0u);
    EXPECT_EQ(rig.status(), 0x00) << "no command is answered";
}

// Colour at step 100 over a picture of exactly 100 x 160 pixels: three passes,
// green, red and blue, each line the picture's row with the top six bits of
// each value; 0x20 on every pass's last block; an acknowledgement before every
// block but the first of a pass; lines beyond the bed white.
TEST(ScannerModel, ColourPassesLineByLine)
{
    // Noise makes neighbouring rows and channels differ, so a wrong line, dot or pass order shows
    // up in the comparison.
    const BedPicture picture = testing::noise_picture(100, 160, 5);
    CardRig rig(picture);
    rig.attach();
    rig.scan(R100, H100, 8, 1, 157, 4); // lines 157..160: the last is beyond the bed
    // Index into the picture's red, green, blue order for each pass: green is 1, red 0, blue 2.
    const unsigned channel[3] = {1, 0, 2};
    for (unsigned pass = 0; pass < 3; ++pass) {
        for (uint32_t k = 0; k < 4; ++k) {
            SCOPED_TRACE(::testing::Message() << "pass " << pass << " line " << k);
            if (k > 0) {
                EXPECT_EQ(rig.status(), 0x00) << "waits for the acknowledgement";
                rig.send(BYTE_ACK);
            }
            ASSERT_EQ(rig.status(), STATUS_WORD);
            const CardRig::Block b = rig.read_block();
            EXPECT_EQ(b.header, k == 3 ? HEADER_END : 0);
            EXPECT_EQ(b.length, 100);
            // At depth 8 a dot is one byte, so 100 dots fill 50 words and no odd byte is left
            // over.
            ASSERT_EQ(b.words.size(), 50u);
            EXPECT_EQ(b.trailing, -1);
            for (uint32_t i = 0; i < 100; ++i) {
                // The even dot is in the high byte of the word, the odd one in the low byte.
                const uint8_t sent = static_cast<uint8_t>(i % 2 == 0 ? b.words[i / 2] >> 8 : b.words[i / 2] & 0xFF);
                const uint8_t v = 157 + k < 160 ? picture.at(i, 157 + k, channel[pass]) : 255;
                ASSERT_EQ(sent, v & 0xFC) << "dot " << i;
            }
        }
    }
    // The scan is done as soon as the last block is read; no acknowledgement is needed to get
    // there.
    EXPECT_EQ(rig.model().state(), State::Done);
    EXPECT_EQ(rig.status(), 0x00);
    rig.send(BYTE_ACK); // nothing more to send
    EXPECT_EQ(rig.status(), 0x00);
}

TEST(ScannerModel, DotValuesThroughGreyBrightnessToneAndDepth)
{
    BedPicture picture = blank_picture(100, 160);
    for (uint32_t i = 0; i < 100; ++i) {
        picture.rgb[3 * i + 0] = 200; // red
        picture.rgb[3 * i + 1] = 100; // green
        picture.rgb[3 * i + 2] = 10;  // blue
    }
    struct Case {
        const char* name;
        uint8_t depth;
        int8_t brightness;
        uint8_t z_mode;
        // Length in bytes: 100 dots take 100 at depths 8 and 6, 50 at depth 4 and 13 at depth 1
        // (12.5 rounded up).
        uint16_t length;
        uint16_t first_word; // the first two dots (or four, or sixteen)
        // The odd byte after the words, or -1 for none. At depth 1 the 13 bytes are 6 words and
        // this byte: 4 dots of the line in the high bits, then 4 white fill dots as ones.
        int trailing;
    };
    // grey (299 * 200 + 587 * 100 + 114 * 10) / 1000 = 119
    const Case cases[] = {
        {"depth8", 8, -3, 1, 100, 0x7474, -1},           // 119 & 0xFC = 116
        {"brightness_0", 8, 0, 1, 100, 0xA4A4, -1},      // 119 + 48 = 167
        {"brightness_over", 8, 100, 1, 100, 0xD4D4, -1}, // taken as +3: 119 + 96 = 215
        {"contrast", 8, -3, 2, 100, 0x6C6C, -1},         // 2 * 119 - 128 = 110
        {"depth6", 6, -3, 1, 100, 0x7474, -1},
        {"depth4", 4, -3, 1, 50, 0x7777, -1},            // 119 >> 4 = 7
        {"depth1", 1, 0, 1, 13, 0xFFFF, 0xFF},           // 167 >= 128; the 4 dots beyond the line white
        {"depth1_dark", 1, -3, 1, 13, 0x0000, 0x0F},     // 119 < 128: 0; the 4 dots beyond white
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CardRig rig(picture);
        rig.attach();
        rig.scan(R100, H100, c.depth, 0, 0, 1, c.brightness, c.z_mode);
        const CardRig::Block b = rig.read_block();
        EXPECT_EQ(b.header, HEADER_END);
        EXPECT_EQ(b.length, c.length);
        ASSERT_EQ(b.words.size(), c.length / 2u);
        EXPECT_EQ(b.words[0], c.first_word);
        EXPECT_EQ(b.words.back(), c.first_word);
        EXPECT_EQ(b.trailing, c.trailing);
        EXPECT_EQ(rig.model().state(), State::Done);
    }
}

// A cancel drops what is left of the scan but leaves the scanner in Done; only the release with
// the control port set to idle brings it back to Idle.
TEST(ScannerModel, CancelDropsTheBlockAndReleaseComesHomeFromAnyState)
{
    struct Case {
        const char* name;
        // Brings a fresh rig to the state under test. The lambdas capture nothing, so they convert
        // to plain function pointers.
        void (*to_state)(CardRig&);
        State before;
    };
    const Case cases[] = {
        {"idle", [](CardRig&) {}, State::Idle},
        {"ready", [](CardRig& r) { r.attach(); }, State::Ready},
        {"mid_block",
         [](CardRig& r) {
             r.attach();
             r.scan(R100, H100, 8, 1, 0, 10);
             // Three of the block's 50 words are read, so the cancel arrives with 47 still to
             // come.
             r.bus.in16(DA);
             r.bus.in16(DA);
             r.bus.in16(DA);
         },
         State::Scanning},
        {"done",
         [](CardRig& r) {
             r.attach();
             // One grey line is a whole scan, so reading its single block leads to Done.
             r.scan(R100, H100, 8, 0, 0, 1);
             r.read_block();
         },
         State::Done},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CardRig rig(blank_picture(10, 10));
        c.to_state(rig);
        EXPECT_EQ(rig.model().state(), c.before);
        // Cancel is tried only where a scan has been started; the other two states go straight to
        // the release.
        if (c.before == State::Scanning || c.before == State::Done) {
            rig.send(BYTE_CANCEL);
            EXPECT_EQ(rig.status(), STATUS_REPLY);
            EXPECT_EQ(rig.bus.in8(DA), 0x00);
            EXPECT_EQ(rig.status(), 0x00) << "nothing pending after a cancel";
            // An acknowledgement would normally fetch the next block. After a cancel it must fetch
            // nothing, even with nine lines unsent.
            rig.send(BYTE_ACK);
            EXPECT_EQ(rig.status(), 0x00);
            EXPECT_EQ(rig.model().state(), State::Done);
        }
        // The release as the host does it.
        rig.send(BYTE_RELEASE);
        // The release is answered in each of these states, even in Idle with no attach before it.
        EXPECT_EQ(rig.status(), STATUS_REPLY);
        rig.bus.in8(DA);
        rig.bus.in8(DA);
        rig.bus.out8(ST, CONTROL_IDLE);
        EXPECT_EQ(rig.model().state(), State::Idle);
        // The cancel is not counted as a release.
        EXPECT_EQ(rig.model().releases(), 1u);
        EXPECT_EQ(rig.status(), 0x00);
    }
}

// The stall counts words, not blocks: it strikes after 5 of the 50 words of the first line.
TEST(ScannerModel, StallStopsAnsweringForGood)
{
    ScannerFaults f;
    f.stall = 5;
    CardRig rig(blank_picture(10, 10), f);
    rig.attach();
    rig.scan(R100, H100, 8, 0, 0, 10);
    for (int k = 0; k < 5; ++k) {
        ASSERT_EQ(rig.status(), STATUS_WORD);
        rig.bus.in16(DA);
    }
    EXPECT_EQ(rig.status(), STATUS_BUSY);
    // A read while stalled gives 0 and does not count as a word sent, so words_sent() stays at 5
    // below.
    EXPECT_EQ(rig.bus.in16(DA), 0);
    EXPECT_TRUE(rig.model().stalled());
    // Neither a release nor a new attach wakes the scanner, and the release is not even counted.
    rig.send(BYTE_RELEASE);
    rig.bus.out8(ST, CONTROL_ATTACH);
    rig.frames(5);
    EXPECT_EQ(rig.status(), STATUS_BUSY);
    EXPECT_EQ(rig.model().words_sent(), 5u);
    EXPECT_EQ(rig.model().releases(), 0u);
}

// The header carries the false length unchanged, and the data follows it instead of the real 100
// dots or 13 bytes.
TEST(ScannerModel, LengthFaultAnnouncesAndSendsThatMany)
{
    struct Case {
        uint16_t length;
        uint8_t depth;
        std::size_t words;
        bool trailing;
    };
    // An odd length is rounded down to whole words at depth 8, while at depth 1 the last byte is
    // sent by itself. 2001 gives 1000 words in both cases, with a trailing byte only at depth 1.
    // Lengths 1 and 0 at the larger depths give a block with no data at all.
    for (Case c : {Case{2000, 8, 1000, false}, Case{2001, 8, 1000, false}, Case{2001, 1, 1000, true},
                   Case{1, 1, 0, true}, Case{1, 8, 0, false}, Case{0, 6, 0, false}}) {
        SCOPED_TRACE(::testing::Message() << c.length << " at depth " << int{c.depth});
        ScannerFaults f;
        f.length = c.length;
        CardRig rig(blank_picture(10, 10), f);
        rig.attach();
        // Two lines are asked for, so that a second block is left to prove the protocol goes on
        // after the false length, also after an empty block.
        rig.scan(R100, H100, c.depth, 0, 0, 2);
        const CardRig::Block b = rig.read_block();
        EXPECT_EQ(b.length, c.length);
        EXPECT_EQ(b.words.size(), c.words);
        EXPECT_EQ(b.trailing >= 0, c.trailing);
        EXPECT_EQ(rig.status(), 0x00) << "the block is over";
        rig.send(BYTE_ACK);
        EXPECT_EQ(rig.status(), STATUS_WORD) << "and the next one follows";
    }
}

// A y count of 0 gives one block that already has the end mark, so a host reading until that mark
// stops there too.
TEST(ScannerModel, GreyScanIsOnePassAndYCountZeroStillEnds)
{
    CardRig rig(blank_picture(10, 10));
    rig.attach();
    rig.scan(R100, H100, 8, 0, 0, 0);
    const CardRig::Block b = rig.read_block();
    EXPECT_EQ(b.header, HEADER_END);
    EXPECT_EQ(rig.model().state(), State::Done);
}

} // namespace
} // namespace vantu::jx100::test
