// Reading one data block and unpacking its samples as the words arrive.
#include "src/scanner/data_block.h"

#include <array>
#include <cstring>

#include "src/scanner/handshake.h"

namespace vantu {

namespace {

// A 6-bit sample v brought to 0..255: floor(v * 85 / 21), so 63 gives 255.
constexpr std::array<uint8_t, 64> SCALE_6_TO_8 = [] {
    std::array<uint8_t, 64> t{};
    for (unsigned v = 0; v < 64; ++v)
        t[v] = static_cast<uint8_t>(v * 85 / 21);
    return t;
}();

constexpr std::size_t MAX_DOTS_PER_WORD = 16; // depth 1

// The eight dots of a byte at depth 1, bit 7 first.
inline void unpack_bits(uint8_t* d, uint8_t b)
{
    d[0] = (b >> 7) & 1;
    d[1] = (b >> 6) & 1;
    d[2] = (b >> 5) & 1;
    d[3] = (b >> 4) & 1;
    d[4] = (b >> 3) & 1;
    d[5] = (b >> 2) & 1;
    d[6] = (b >> 1) & 1;
    d[7] = b & 1;
}

// The dots of one word, for each depth.
inline void unpack_word_1(uint8_t* d, uint16_t w)
{
    unpack_bits(d, static_cast<uint8_t>(w >> 8));
    unpack_bits(d + 8, static_cast<uint8_t>(w & 0xFF));
}

inline void unpack_word_4(uint8_t* d, uint16_t w)
{
    d[0] = (w >> 12) & 0x0F;
    d[1] = (w >> 8) & 0x0F;
    d[2] = (w >> 4) & 0x0F;
    d[3] = w & 0x0F;
}

inline void unpack_word_6(uint8_t* d, uint16_t w)
{
    d[0] = static_cast<uint8_t>(w >> 10);
    d[1] = static_cast<uint8_t>((w & 0xFF) >> 2);
}

inline void unpack_word_8(uint8_t* d, uint16_t w)
{
    d[0] = SCALE_6_TO_8[w >> 10];
    d[1] = SCALE_6_TO_8[(w & 0xFF) >> 2];
}

// Stores `count` dots at line[pos..], as many as lie inside the line buffer.
void store_clipped(uint8_t* line, std::size_t pos, const uint8_t* dots, std::size_t count)
{
    if (pos >= SCANNER_LINE_BYTES)
        return;
    std::memcpy(line + pos, dots, count < SCANNER_LINE_BYTES - pos ? count : SCANNER_LINE_BYTES - pos);
}

// What the words of a block left for the bytes after them.
struct WordsRead {
    std::size_t dots = 0; // position after the last word's dots
    uint16_t last = 0;    // the last word (0 when there was none)
};

// Reads n words, each unpacked and stored before the next is awaited. Words
// whose dots would pass the end of the line buffer are still read; only their
// dots inside it are stored. Stops at once on a time-out.
template <std::size_t DotsPerWord, void (*Unpack)(uint8_t*, uint16_t)>
WordsRead read_words(uint16_t n, uint8_t* line)
{
    WordsRead r;
    for (uint16_t i = 0; i < n; ++i) {
        const uint16_t w = scn_read_word();
        if (scn_timed_out())
            break;
        if (r.dots + DotsPerWord <= SCANNER_LINE_BYTES) {
            Unpack(line + r.dots, w);
        } else {
            uint8_t spill[MAX_DOTS_PER_WORD];
            Unpack(spill, w);
            store_clipped(line, r.dots, spill, DotsPerWord);
        }
        r.dots += DotsPerWord;
        r.last = w;
    }
    return r;
}

// Depth 1: the words, then for an odd length the trailing byte (status bit
// 0x40), which gives eight more dots.
void read_depth_1(uint16_t length, uint8_t* line)
{
    const uint16_t n = length >> 1;
    const WordsRead r = read_words<16, unpack_word_1>(n, line);
    if (scn_timed_out() || (length & 1) == 0)
        return;
    const uint8_t b = static_cast<uint8_t>(scn_read_reply());
    if (scn_timed_out() || n == 0)
        return;
    uint8_t dots[8];
    unpack_bits(dots, b);
    store_clipped(line, r.dots, dots, sizeof dots);
}

// Depths 4, 6 and 8: the words, then the extra byte taken from the last word.
template <std::size_t DotsPerWord, void (*Unpack)(uint8_t*, uint16_t)>
void read_with_extra(uint16_t length, uint8_t* line, uint8_t (*extra)(uint16_t last))
{
    const uint16_t n = length >> 1;
    const WordsRead r = read_words<DotsPerWord, Unpack>(n, line);
    if (scn_timed_out() || n == 0)
        return;
    const uint8_t e = extra(r.last);
    store_clipped(line, r.dots, &e, 1);
}

uint8_t extra_4(uint16_t last) { return (last >> 4) & 0x0F; }            // the third dot
uint8_t extra_6(uint16_t last) { return static_cast<uint8_t>(last >> 10); } // the first dot
uint8_t extra_8(uint16_t last) { return SCALE_6_TO_8[(last & 0xFF) >> 2]; } // the second dot

} // namespace

uint16_t scn_read_block(uint16_t data_depth, BlockStatus* status, uint8_t* line)
{
    if (status->end != 0 || scn_timed_out())
        return 0;
    // On the PC-98 the block is read with interrupts disabled; nothing on this
    // host interrupts the program thread between the port accesses.
    if (status->block_count != 0)
        scn_send_byte(SCN_ACK);
    const uint16_t header = scn_read_word();
    const uint16_t raw_length = scn_read_word();
    if (scn_timed_out())
        return 0;
    const uint16_t length = static_cast<uint16_t>((raw_length >> 8) | (raw_length << 8));

    switch (data_depth & 0xFF) {
    case 1: read_depth_1(length, line); break;
    case 4: read_with_extra<4, unpack_word_4>(length, line, extra_4); break;
    case 6: read_with_extra<2, unpack_word_6>(length, line, extra_6); break;
    case 8: read_with_extra<2, unpack_word_8>(length, line, extra_8); break;
    default: break;
    }
    if (scn_timed_out())
        return 0;

    status->block_count = static_cast<uint16_t>(status->block_count + 1);
    status->length = length;
    status->bits_0c = header & BLOCK_BITS_0C;
    status->end = header & BLOCK_END;
    status->bit6 = (header >> 6) & 1;
    status->bit7 = (header >> 7) & 1;
    return status->bit7;
}

} // namespace vantu
