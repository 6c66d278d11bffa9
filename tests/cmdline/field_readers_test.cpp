// The three value readers: where a field ends, what it converts to, the
// result for each mode, and how bad values mark the token.
#include <gtest/gtest.h>

#include "src/cmdline/field_readers.h"

using namespace vantu;

namespace {

enum class Reader { Int, Tenths, Hex };

struct Case {
    Reader reader;
    const char* rest;       // the token's text from the read position on
    FieldMode mode;
    int16_t result;
    uint16_t value;         // 0xBEEF: left alone
    uint8_t flags;          // opt_flags afterwards (OPT_MATCHED before the read)
    std::size_t moved;      // how far the read position moved
};

constexpr uint8_t M = OPT_MATCHED;
constexpr uint8_t B = OPT_BAD_NUMBER;
constexpr auto First = FieldMode::First;
constexpr auto Last = FieldMode::Last;

const Case cases[] = {
    // Tenths: a single value ends the token (-1 in mode 1), a pair goes on after ",".
    {Reader::Tenths, "8", First, -1, 80, M, 1},
    {Reader::Tenths, "8,4", First, 0, 80, M, 2},
    {Reader::Tenths, "4", Last, 0, 40, M, 1},
    {Reader::Tenths, "8.", First, -1, 80, M, 2},
    {Reader::Tenths, "8.5", First, -1, 85, M, 3},
    {Reader::Tenths, "12.5,8", First, 0, 125, M, 5},
    {Reader::Tenths, ".5", Last, 0, 5, M, 2},
    {Reader::Tenths, "", First, -1, 0, M, 0},
    {Reader::Tenths, ",4", First, 0, 0, M, 1},
    {Reader::Tenths, "1625", First, -1, 16250, M, 4},
    {Reader::Tenths, "6553.5", First, -1, 0xBEEF, M | B, 0},   // six characters: too long
    {Reader::Tenths, "1625.6", First, -1, 0xBEEF, M | B, 0},
    {Reader::Tenths, "6553.", First, -1, 65530, M, 5},
    {Reader::Tenths, "6554", First, -1, 65540 & 0xFFFF, M | B, 4}, // beyond 16 bits
    {Reader::Tenths, "7000", Last, 0, 70000 & 0xFFFF, M | B, 4},
    {Reader::Tenths, "1.25", Last, 0, 125, M | B, 4},                  // two decimal digits
    {Reader::Tenths, "8x", First, -1, 80, B, 2},                       // bad character: the match goes
    {Reader::Tenths, "1.2.3", Last, 0, 123, M, 5},                     // the last "." counts
    // Decimal integer as the library converts it.
    {Reader::Int, "3", Last, 0, 3, M, 1},
    {Reader::Int, "3x", Last, 0, 3, M, 2},
    {Reader::Int, "", Last, 0, 0, M, 0},
    {Reader::Int, "\t+5", Last, 0, 5, M, 3},
    {Reader::Int, "-1", Last, 0, 0xFFFF, M, 2},
    {Reader::Int, "65535", Last, 0, 65535, M, 5},
    {Reader::Int, "65536", Last, 0, 0, M | B, 5},
    {Reader::Int, "3,4", Last, 0, 3, M, 2},
    {Reader::Int, "123456", Last, -1, 0xBEEF, M | B, 0},
    // Hexadecimal closed by H.
    {Reader::Hex, "D0H", Last, 0, 0xD0, M, 3},
    {Reader::Hex, "0D0H", Last, 0, 0xD0, M, 4},
    {Reader::Hex, "d0h", Last, 0, 0xD0, M, 3},
    {Reader::Hex, "FFFFH", Last, 0, 0xFFFF, M, 5},
    {Reader::Hex, "H", Last, 0, 0, M, 1},
    {Reader::Hex, "", Last, -1, 0, M, 0},
    {Reader::Hex, "D0", Last, 0, 13, B, 2},
    {Reader::Hex, "G0H", Last, 0, 0, B, 3},
    {Reader::Hex, "10000H", Last, -1, 0xBEEF, M | B, 0},
};

int16_t read(Reader r, OptionCursor& c, uint16_t& v, FieldMode mode)
{
    switch (r) {
    case Reader::Int: return read_int_field(c, v, mode);
    case Reader::Tenths: return read_tenths_field(c, v, mode);
    case Reader::Hex: return read_hex_field(c, v, mode);
    }
    return 99;
}

} // namespace

TEST(FieldReaders, Table)
{
    for (const Case& k : cases) {
        // The field starts after an option name, as in a real token.
        std::string token = std::string("-x") + k.rest;
        OptionCursor c{token, 2, OPT_MATCHED};
        uint16_t v = 0xBEEF;
        int16_t r = read(k.reader, c, v, k.mode);
        SCOPED_TRACE(std::string("field \"") + k.rest + "\" reader " + std::to_string(static_cast<int>(k.reader)));
        EXPECT_EQ(r, k.result);
        EXPECT_EQ(v, k.value);
        EXPECT_EQ(c.opt_flags, k.flags);
        EXPECT_EQ(c.opt_cursor - 2, k.moved);
    }
}

TEST(FieldReaders, OptionMatchIsOncePerToken)
{
    OptionCursor c{"-om3"};
    EXPECT_EQ(option_match(c, "-"), 0);
    c.opt_flags = 0;
    EXPECT_EQ(option_match(c, "oc"), -1);
    EXPECT_EQ(c.opt_cursor, 1u);
    EXPECT_EQ(option_match(c, "OM"), -1); // case-sensitive
    EXPECT_EQ(option_match(c, "om3"), 0);
    EXPECT_EQ(c.opt_cursor, 4u);
    EXPECT_EQ(c.opt_flags, OPT_MATCHED);
    // Once a name has matched, no other does.
    c.opt_cursor = 1;
    EXPECT_EQ(option_match(c, "om"), -1);
    EXPECT_EQ(c.opt_cursor, 1u);
}
