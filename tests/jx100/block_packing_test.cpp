// Packing a line of samples into a block: words, length word, trailing byte.
#include <gtest/gtest.h>

#include <vector>

#include "jx100/block_packing.h"

namespace vantu::jx100 {
namespace {

using Kind = BlockItem::Kind;

// Skips the header and length words at indexes 0 and 1 and stops at the first item that is not a
// word, so a trailing byte is left out.
std::vector<uint16_t> words_of(const std::vector<BlockItem>& b)
{
    std::vector<uint16_t> w;
    for (std::size_t k = 2; k < b.size() && b[k].kind == Kind::Word; ++k)
        w.push_back(b[k].value);
    return w;
}

TEST(BlockPacking, NaturalLengths)
{
    // Bytes per line: 6-bit samples take a whole byte each, as 8-bit ones do, and a part byte
    // counts as one (100 bits give 13). The result is held at 0xFFFF.
    EXPECT_EQ(natural_length(8, 800), 800);
    EXPECT_EQ(natural_length(6, 400), 400);
    EXPECT_EQ(natural_length(4, 400), 200);
    EXPECT_EQ(natural_length(4, 6), 3);
    EXPECT_EQ(natural_length(1, 400), 50);
    EXPECT_EQ(natural_length(1, 100), 13);
    EXPECT_EQ(natural_length(8, 70000), 0xFFFF);
}

TEST(BlockPacking, WordsAtEachDepth)
{
    struct Case {
        const char* name;
        uint8_t depth;
        std::vector<uint8_t> samples;
        uint16_t length;
        std::vector<uint16_t> words;
        // The byte expected after the words, or -1 for none.
        int trailing;
    };
    // At depths 8 and 6 a sample sits in the upper six bits, the first in the high byte: 63 and 1
    // give 0xFC04. Padding is full-scale: the last depth1 samples 1, 0, 1 and five ones give 0xBF.
    const Case cases[] = {
        {"depth8", 8, {63, 1, 0, 32}, 4, {0xFC04, 0x0080}, -1},
        {"depth6", 6, {63, 1}, 2, {0xFC04}, -1},
        {"depth4", 4, {1, 2, 3, 4, 15, 0, 9, 8}, 4, {0x1234, 0xF098}, -1},
        {"depth1", 1, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1}, 3, {0x8001}, 0xBF},
        {"depth8_odd_length_drops_the_last_byte", 8, {63, 1, 2}, 3, {0xFC04}, -1},
        {"shorter_than_the_line", 8, {1, 2, 3, 4}, 2, {0x0408}, -1},
        {"longer_than_the_line_is_padded", 8, {1}, 4, {0x04FC, 0xFCFC}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<BlockItem> b;
        pack_block(b, c.samples, c.depth == 1 ? 1 : 63, c.depth, c.length, 0x20);
        ASSERT_GE(b.size(), 2u);
        EXPECT_EQ(b[0].kind, Kind::Word);
        EXPECT_EQ(b[0].value, 0x20);
        EXPECT_EQ(b[1].value, static_cast<uint16_t>((c.length >> 8) | (c.length << 8)));
        EXPECT_EQ(words_of(b), c.words);
        const bool has_byte = b.back().kind == Kind::Byte;
        EXPECT_EQ(has_byte, c.trailing >= 0);
        if (has_byte) {
            EXPECT_EQ(b.back().value, c.trailing);
        }
        // Catches items behind the words, where words_of has already stopped.
        EXPECT_EQ(b.size(), 2 + c.words.size() + (has_byte ? 1 : 0));
    }
}

TEST(BlockPacking, LengthWordOf800IsReadAs0x2003)
{
    std::vector<BlockItem> b;
    pack_block(b, std::vector<uint8_t>(800, 0), 63, 8, 800, 0);
    // 800 is 0x0320, stored with its bytes exchanged; its 400 words and the two leading ones make
    // 402.
    EXPECT_EQ(b[1].value, 0x2003);
    EXPECT_EQ(b.size(), 402u);
}

} // namespace
} // namespace vantu::jx100
