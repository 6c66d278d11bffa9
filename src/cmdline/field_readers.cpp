// The three readers of option values.
//
// Each first finds its field (common part), then converts the field's
// characters. The conversions keep the arithmetic in 32 bits so that a value
// beyond 16 bits is seen and refused instead of wrapping.
#include "src/cmdline/field_readers.h"

#include <string_view>

namespace vantu {

namespace {

constexpr std::size_t FIELD_LIMIT = 6; // the end of a field must lie within six positions

// A field at the read position and how it ended.
struct Field {
    std::string_view text; // the characters of the field, without its end
    bool ends_token;       // ended by the token's end rather than ","
};

// Finds the field at the read position. A field of six characters or more
// sets OPT_BAD_NUMBER and gives false; nothing moves.
bool find_field(OptionCursor& c, Field& f)
{
    std::string_view rest = c.rest();
    for (std::size_t i = 0; i < FIELD_LIMIT; ++i) {
        if (i == rest.size() || rest[i] == ',') {
            f.text = rest.substr(0, i);
            f.ends_token = i == rest.size();
            return true;
        }
    }
    c.opt_flags |= OPT_BAD_NUMBER;
    return false;
}

// Moves past the field and its end; the reader's result for the mode.
int16_t finish_field(OptionCursor& c, const Field& f, FieldMode mode)
{
    c.opt_cursor += f.text.size() + (f.ends_token ? 0 : 1);
    return mode == FieldMode::First && f.ends_token ? -1 : 0;
}

bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }

// The value of a hexadecimal digit, or -1.
int hex_digit(char ch)
{
    if (is_digit(ch))
        return ch - '0';
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    return -1;
}

constexpr uint32_t U16_MAX = 0xFFFF;

} // namespace

int16_t read_int_field(OptionCursor& c, uint16_t& value, FieldMode mode)
{
    Field f{};
    if (!find_field(c, f))
        return -1;
    std::size_t i = 0;
    while (i < f.text.size() && (f.text[i] == ' ' || f.text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < f.text.size() && (f.text[i] == '+' || f.text[i] == '-')) {
        negative = f.text[i] == '-';
        ++i;
    }
    uint32_t v = 0;
    for (; i < f.text.size() && is_digit(f.text[i]); ++i)
        v = v * 10 + static_cast<uint32_t>(f.text[i] - '0');
    if (!negative && v > U16_MAX)
        c.opt_flags |= OPT_BAD_NUMBER;
    value = static_cast<uint16_t>(negative ? 0u - v : v);
    return finish_field(c, f, mode);
}

int16_t read_tenths_field(OptionCursor& c, uint16_t& value, FieldMode mode)
{
    Field f{};
    if (!find_field(c, f))
        return -1;
    uint32_t v = 0;
    std::size_t last_point = std::string_view::npos;
    for (std::size_t i = 0; i < f.text.size(); ++i) {
        char ch = f.text[i];
        if (is_digit(ch))
            v = v * 10 + static_cast<uint32_t>(ch - '0');
        else if (ch == '.')
            last_point = i;
        else
            c.opt_flags = OPT_BAD_NUMBER;
    }
    // Characters from the last "." to the field's end, the "." included.
    std::size_t t = last_point == std::string_view::npos ? 1 : f.text.size() - last_point;
    if (t <= 1)
        v *= 10; // no decimal digit
    else if (t > 2)
        c.opt_flags |= OPT_BAD_NUMBER; // more than one decimal digit
    if (v > U16_MAX)
        c.opt_flags |= OPT_BAD_NUMBER; // 6553.6 or more
    value = static_cast<uint16_t>(v);
    return finish_field(c, f, mode);
}

int16_t read_hex_field(OptionCursor& c, uint16_t& value, FieldMode mode)
{
    Field f{};
    if (!find_field(c, f))
        return -1;
    if (f.text.empty()) {
        value = 0;
        finish_field(c, f, mode);
        return -1;
    }
    char last = f.text.back();
    if (last != 'H' && last != 'h')
        c.opt_flags = OPT_BAD_NUMBER;
    // At most four digits fit the field before its "H", so the value fits 16 bits.
    uint32_t v = 0;
    for (std::size_t i = 0; i + 1 < f.text.size(); ++i) {
        int d = hex_digit(f.text[i]);
        if (d < 0) {
            c.opt_flags = OPT_BAD_NUMBER;
            d = 0;
        }
        v = v * 16 + static_cast<uint32_t>(d);
    }
    value = static_cast<uint16_t>(v);
    return finish_field(c, f, mode);
}

} // namespace vantu
