// Reading a data block: acknowledgement, header and length words, the
// unpacking at each depth, the status record, and blocks whose length does not
// fit the line buffer.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/scripted_ports.h"
#include "src/scanner/data_block.h"
#include "src/scanner/handshake.h"

namespace vantu {
namespace {

using testing::in16;
using testing::in8;
using testing::out8;
using testing::PortAccess;
using testing::ScriptedPorts;

constexpr uint16_t DA = 0xD2;
constexpr uint8_t GUARD = 0xEE; // what the buffer holds where nothing is stored
constexpr std::size_t GUARDED = SCANNER_LINE_BYTES + 64; // line buffer with room to see overruns

// The raw length word: the length's high byte comes from the data port address.
uint16_t wire_length(uint16_t length) { return static_cast<uint16_t>((length >> 8) | (length << 8)); }

class DataBlock : public ::testing::Test {
protected:
    DataBlock() : line(GUARDED, GUARD)
    {
        scn_set_ports(0xD0, DA);
        ports.status_default = 0xC0; // a word and a byte waiting, ready for a byte
    }
    // Scripts one block: header, length, the words, and the trailing byte if any.
    void script(uint16_t header, uint16_t length, const std::vector<uint16_t>& words, int trailing = -1)
    {
        ports.words.push_back(header);
        ports.words.push_back(wire_length(length));
        ports.words.insert(ports.words.end(), words.begin(), words.end());
        if (trailing >= 0)
            ports.bytes.push_back(static_cast<uint8_t>(trailing));
    }
    // The bytes stored: the position of the last byte that is not GUARD, plus one.
    std::size_t stored() const
    {
        std::size_t n = line.size();
        while (n > 0 && line[n - 1] == GUARD)
            --n;
        return n;
    }

    ScriptedPorts ports;
    std::vector<uint8_t> line;
    BlockStatus status;
};

TEST_F(DataBlock, Depth8Length800GivesEveryDotAndTheExtraByte)
{
    script(0, 800, std::vector<uint16_t>(400, 0xFC04));
    scn_read_block(8, &status, line.data());
    EXPECT_EQ(stored(), 801u);
    EXPECT_EQ(line[0], 255);
    EXPECT_EQ(line[1], 4);
    EXPECT_EQ(line[798], 255);
    EXPECT_EQ(line[799], 4);
    EXPECT_EQ(line[800], 4); // the last word's second dot
    EXPECT_EQ(status.length, 800);
    EXPECT_EQ(ports.count(PortAccess::In16, DA), 402u);
}

TEST_F(DataBlock, UnpackingAtEachDepth)
{
    struct Case {
        const char* name;
        uint16_t depth;
        uint16_t length;
        std::vector<uint16_t> words;
        int trailing;
        std::vector<uint8_t> dots; // everything stored, extra byte included
    };
    const std::vector<uint8_t> depth1 = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    std::vector<uint8_t> depth1_13;
    for (int w = 0; w < 6; ++w)
        depth1_13.insert(depth1_13.end(), depth1.begin(), depth1.end());
    for (uint8_t b : {1, 0, 1, 0, 0, 1, 0, 1})
        depth1_13.push_back(b);

    const Case cases[] = {
        {"depth6", 6, 4, {0x0408, 0xFC04}, -1, {1, 2, 63, 1, 63}},
        {"depth8_scale", 8, 4, {0x0408, 0xFC04}, -1, {4, 8, 255, 4, 4}},
        {"depth4", 4, 2, {0x1234}, -1, {1, 2, 3, 4, 3}},
        {"depth4_two_words", 4, 4, {0xFEDC, 0x1234}, -1, {15, 14, 13, 12, 1, 2, 3, 4, 3}},
        {"depth1_even", 1, 2, {0x8001}, -1, depth1},
        {"depth1_length13", 1, 13, std::vector<uint16_t>(6, 0x8001), 0xA5, depth1_13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPorts p;
        scn_set_ports(0xD0, DA);
        p.status_default = 0xC0;
        p.words = {0, wire_length(c.length)};
        p.words.insert(p.words.end(), c.words.begin(), c.words.end());
        if (c.trailing >= 0)
            p.bytes = {static_cast<uint8_t>(c.trailing)};
        std::vector<uint8_t> buf(GUARDED, GUARD);
        BlockStatus s;
        scn_read_block(c.depth, &s, buf.data());
        EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + static_cast<long>(c.dots.size())), c.dots);
        EXPECT_EQ(buf[c.dots.size()], GUARD);
        EXPECT_TRUE(p.words.empty());
        EXPECT_EQ(p.count(PortAccess::In8, DA), c.trailing >= 0 ? 1u : 0u);
        EXPECT_FALSE(scn_timed_out());
    }
}

TEST_F(DataBlock, Depth1TrailingByteWaitsForTheReplyBit)
{
    ports.status_script = {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x40};
    script(0, 13, std::vector<uint16_t>(6, 0xFFFF), 0x80);
    scn_read_block(1, &status, line.data());
    EXPECT_EQ(stored(), 104u); // 96 ones, then the trailing byte's 1 and seven 0s
    EXPECT_EQ(line[96], 1);
    EXPECT_EQ(line[97], 0);
    EXPECT_EQ(line[103], 0);
    // After the last word the status shows a word bit but no reply bit: the
    // wait goes on to the read with 0x40, then the byte is taken.
    const std::vector<PortAccess> tail(ports.log.end() - 4, ports.log.end());
    EXPECT_EQ(tail, (std::vector<PortAccess>{in16(DA, 0xFFFF), in8(0xD0, 0x80), in8(0xD0, 0x40), in8(DA, 0x80)}));
}

TEST_F(DataBlock, StatusRecordAndResult)
{
    struct Case {
        uint16_t header;
        uint16_t result, bits_0c, end, bit6, bit7;
    };
    for (Case c : {Case{0x00EC, 1, 0x0C, 0x20, 1, 1}, Case{0xFF13, 0, 0x00, 0x00, 0, 0}, Case{0x0044, 0, 0x04, 0, 1, 0}}) {
        ScriptedPorts p;
        scn_set_ports(0xD0, DA);
        p.status_default = 0xC0;
        p.words = {c.header, 0x2003};
        BlockStatus s;
        s.block_count = 7;
        std::vector<uint8_t> buf(GUARDED, GUARD);
        EXPECT_EQ(scn_read_block(8, &s, buf.data()), c.result);
        EXPECT_EQ(s.block_count, 8);
        EXPECT_EQ(s.length, 800); // 0x2003 as read: 0x03 from the port, 0x20 from the next
        EXPECT_EQ(s.bits_0c, c.bits_0c);
        EXPECT_EQ(s.end, c.end);
        EXPECT_EQ(s.bit6, c.bit6);
        EXPECT_EQ(s.bit7, c.bit7);
    }
}

TEST_F(DataBlock, AcknowledgementOnlyAfterTheFirstBlock)
{
    script(0, 2, {0x0000});
    scn_read_block(8, &status, line.data());
    EXPECT_EQ(ports.log.front(), in8(0xD0, 0xC0)) << "no 0x06 before the first block";
    EXPECT_EQ(ports.log.at(1), in16(DA, 0));
    EXPECT_TRUE(ports.written_to(DA).empty());

    ports.log.clear();
    script(0, 2, {0x0000});
    scn_read_block(8, &status, line.data());
    EXPECT_EQ(ports.log.at(1), out8(DA, 0x06));
    EXPECT_EQ(ports.log.at(2), out8(0xD0, 0x81));
    EXPECT_EQ(ports.log.at(4), in16(DA, 0));
    EXPECT_EQ(status.block_count, 2);
}

TEST_F(DataBlock, AfterTheEndBlockNothingIsTouched)
{
    script(0x20, 2, {0x4040});
    EXPECT_EQ(scn_read_block(6, &status, line.data()), 0);
    ASSERT_EQ(status.end, 0x20);
    const std::vector<uint8_t> before = line;
    ports.log.clear();
    EXPECT_EQ(scn_read_block(6, &status, line.data()), 0);
    EXPECT_TRUE(ports.log.empty());
    EXPECT_EQ(line, before);
    EXPECT_EQ(status.block_count, 1);
}

// Lengths the line buffer cannot take, or that hold no whole word: every
// announced word and byte is read, nothing lands past the buffer.
TEST_F(DataBlock, LengthsBeyondTheBufferOrBelowAWord)
{
    struct Case {
        const char* name;
        uint16_t depth, length;
        std::size_t stored; // bytes stored
        std::size_t bytes;  // trailing bytes read
    };
    const Case cases[] = {
        {"depth8_2000", 8, 2000, 801, 0}, {"depth6_802", 6, 802, 801, 0}, {"depth4_402", 4, 402, 801, 0},
        {"depth1_2001", 1, 2001, 801, 1}, {"depth1_101", 1, 101, 801, 1}, {"depth8_1", 8, 1, 0, 0},
        {"depth1_1", 1, 1, 0, 1},         {"depth6_0", 6, 0, 0, 0},        {"depth3_800", 3, 800, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPorts p;
        scn_set_ports(0xD0, DA);
        p.status_default = 0xC0;
        const std::size_t words = c.depth == 3 ? 0 : c.length / 2;
        p.words = {0, wire_length(c.length)};
        p.words.insert(p.words.end(), words, 0x8081);
        p.bytes = {0x81};
        std::vector<uint8_t> buf(GUARDED, GUARD);
        BlockStatus s;
        scn_read_block(c.depth, &s, buf.data());
        std::size_t n = buf.size();
        while (n > 0 && buf[n - 1] == GUARD)
            --n;
        EXPECT_EQ(n, c.stored);
        EXPECT_TRUE(p.words.empty()) << "every announced word read";
        EXPECT_EQ(p.count(PortAccess::In16, DA), 2 + words) << "and no more";
        EXPECT_EQ(p.count(PortAccess::In8, DA), c.bytes);
        EXPECT_EQ(s.length, c.length);
        EXPECT_FALSE(scn_timed_out());
    }
}

TEST_F(DataBlock, TimeOutInsideTheBlockEndsItAtOnce)
{
    // Header, length and three words come; the fourth never does.
    ports.status_default = 0x00;
    ports.status_script = {0x80, 0x80, 0x80, 0x80, 0x80};
    script(0x20, 20, {0xFC00, 0xFC00, 0xFC00});
    EXPECT_EQ(scn_read_block(8, &status, line.data()), 0);
    EXPECT_TRUE(scn_timed_out());
    EXPECT_EQ(status.block_count, 0);
    EXPECT_EQ(status.end, 0);
    EXPECT_EQ(stored(), 6u);
    EXPECT_EQ(ports.count(PortAccess::In16, DA), 5u);
}

} // namespace
} // namespace vantu
