// Character codes of the PC-98 text screen.
#include "machine/jis_code.h"

#include <array>
#include <mutex>

#include "host/charset.h"

namespace vantu::machine {

namespace {

// Converts between Shift-JIS and JIS by arithmetic, and turns text cell words into Unicode.
// cell_char() answers one-byte codes directly and looks two-byte codes up in a table that the
// first such lookup fills by way of jis_to_sjis() and the host decoder.
constexpr uint32_t NO_CHARACTER = 0xFFFD;
constexpr uint8_t JIS_FIRST = 0x21; // first row and cell byte
constexpr uint8_t JIS_LAST = 0x7E;  // last row and cell byte
constexpr unsigned JIS_SPAN = JIS_LAST - JIS_FIRST + 1;

// Unicode of every JIS code, built once (through the host's Shift-JIS decoder).
const std::array<uint32_t, JIS_SPAN * JIS_SPAN>& jis_table()
{
    static std::array<uint32_t, JIS_SPAN * JIS_SPAN> table;
    static std::once_flag once;
    // call_once makes concurrent first callers wait until all 94 x 94 entries are filled.
    std::call_once(once, [] {
        for (unsigned row = 0; row < JIS_SPAN; ++row)
            for (unsigned cell = 0; cell < JIS_SPAN; ++cell) {
                uint16_t sjis = jis_to_sjis(static_cast<uint16_t>((row + JIS_FIRST) << 8 | (cell + JIS_FIRST)));
                const char pair[2] = {static_cast<char>(sjis >> 8), static_cast<char>(sjis & 0xFF)};
                const std::string utf8 = host::sjis_to_utf8(std::string_view(pair, 2));
                std::size_t at = 0;
                table[row * JIS_SPAN + cell] = host::utf8_decode_at(utf8, at);
            }
    });
    return table;
}

} // namespace

bool sjis_lead_byte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

bool sjis_trail_byte(uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

uint16_t sjis_to_jis(uint8_t lead, uint8_t trail)
{
    // Each lead byte covers two rows; trails below 0x9F belong to the odd, lower one. 0x88 0x9F
    // gives row 0x18 * 2 = 0x30 and cell 0x21. Leads from 0xF0 up give rows above 0x7E, which
    // jis_to_sjis() does not take.
    unsigned row = (lead - (lead >= 0xE0 ? 0xB0u : 0x70u)) * 2;
    unsigned cell;
    if (trail < 0x9F) {
        // Trail 0x7F is not used, so the offset grows by one past it: 0x7E gives cell 0x5F and
        // 0x80 gives 0x60.
        --row;
        cell = trail - (trail >= 0x80 ? 0x20u : 0x1Fu);
    } else {
        cell = trail - 0x7Eu;
    }
    return static_cast<uint16_t>((row << 8) | cell);
}

uint16_t jis_to_sjis(uint16_t jis)
{
    const unsigned row = jis >> 8;
    const unsigned cell = jis & 0xFF;
    // Leads jump from 0x9F (row 0x5E) to 0xE0 (row 0x5F), skipping the one-byte katakana range.
    const unsigned lead = (row + 1) / 2 + (row <= 0x5E ? 0x70u : 0xB0u);
    unsigned trail;
    if (row & 1)
        trail = cell + (cell >= 0x60 ? 0x20u : 0x1Fu);
    else
        trail = cell + 0x7Eu;
    return static_cast<uint16_t>((lead << 8) | trail);
}

bool jis_half_width_row(uint8_t row) { return row >= 0x29 && row <= 0x2C; }

CellChar cell_char(uint16_t cell)
{
    const uint8_t low = cell & 0xFF;
    const uint8_t high = cell >> 8;
    if (high == 0) {
        if (low == 0x00 || low == 0x20)
            return {CellChar::Part::Blank, 0x20};
        if (low > 0x20 && low < 0x7F)
            return {CellChar::Part::Whole, low};
        if (low >= 0xA1 && low <= 0xDF)
            return {CellChar::Part::Whole, 0xFF61u + (low - 0xA1u)};
        return {CellChar::Part::Whole, NO_CHARACTER};
    }
    const unsigned row = low + 0x20u;
    // Without bit 7 both halves find the same character: low 0x10 with high 0x21 or 0xA1 is JIS
    // 0x3021.
    const unsigned jis_cell = high & 0x7Fu;
    uint32_t cp = NO_CHARACTER;
    if (row >= JIS_FIRST && row <= JIS_LAST && jis_cell >= JIS_FIRST && jis_cell <= JIS_LAST)
        cp = jis_table()[(row - JIS_FIRST) * JIS_SPAN + (jis_cell - JIS_FIRST)];
    // Tested before bit 7, so a cell of these rows is Whole even when that bit is set.
    if (jis_half_width_row(static_cast<uint8_t>(row)))
        return {CellChar::Part::Whole, cp};
    return {high & 0x80 ? CellChar::Part::RightHalf : CellChar::Part::LeftHalf, cp};
}

} // namespace vantu::machine
