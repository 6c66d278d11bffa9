// Glyphs from GNU Unifont, loaded once.
#include "machine/unifont.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace vantu::machine {

namespace {

constexpr uint32_t PLANE_SIZE = 0x10000; // glyphs of the Basic Multilingual Plane

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Parses one "XXXX:hexdigits" line into the table; other lines are skipped.
// Glyphs already present are kept (the first font read wins).
void parse_line(const std::string& line, std::vector<Glyph>& table)
{
    const std::size_t colon = line.find(':');
    // At most 6 hex digits keep cp within 24 bits, so the sum below cannot overflow.
    if (colon == std::string::npos || colon == 0 || colon > 6)
        return;
    uint32_t cp = 0;
    for (std::size_t i = 0; i < colon; ++i) {
        const int v = hex_value(line[i]);
        if (v < 0)
            return;
        cp = cp * 16 + static_cast<uint32_t>(v);
    }
    std::string bits = line.substr(colon + 1);
    while (!bits.empty() && (bits.back() == '\n' || bits.back() == '\r'))
        bits.pop_back();
    // 16 rows of 2 digits make an 8-dot glyph, of 4 digits a 16-dot one. The range test must come
    // first, as it guards the table index.
    if (cp >= PLANE_SIZE || table[cp].width != 0 || (bits.size() != 32 && bits.size() != 64))
        return;
    Glyph g;
    g.width = bits.size() == 32 ? 8 : 16;
    const std::size_t digits_per_row = g.width / 4;
    for (std::size_t r = 0; r < 16; ++r) {
        uint32_t row = 0;
        for (std::size_t k = 0; k < digits_per_row; ++k) {
            const int v = hex_value(bits[r * digits_per_row + k]);
            if (v < 0)
                return;
            row = row * 16 + static_cast<uint32_t>(v);
        }
        // An 8-dot row moves to the high byte, so 0x18 becomes 0x1800 and bit 15 stays the
        // leftmost dot.
        g.rows[r] = static_cast<uint16_t>(g.width == 8 ? row << 8 : row);
    }
    // Stored only once all 16 rows have parsed, so a bad digit leaves the entry free for the next
    // font.
    table[cp] = g;
}

void read_font(const std::string& path, std::vector<Glyph>& table)
{
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (f == nullptr)
        return;
    // The longest line parse_line accepts, 6 digits, a colon and 64 digits, fits with its line
    // end.
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, f) != nullptr)
        parse_line(buffer, table);
    std::fclose(f);
}

const std::vector<Glyph>& glyph_table()
{
    static std::vector<Glyph> table;
    static std::once_flag once;
    // Concurrent first callers wait here until loading ends; the table does not change afterwards,
    // so glyph pointers handed out stay valid.
    std::call_once(once, [] {
        table.assign(PLANE_SIZE, Glyph{});
        // Read first, so its glyphs win where both fonts have one.
        read_font(std::string(VANTU_UNIFONT_DIR) + "/unifont_jp.hex", table);
        read_font(std::string(VANTU_UNIFONT_DIR) + "/unifont.hex", table);
    });
    return table;
}

} // namespace

const Glyph* unifont_glyph(uint32_t code_point)
{
    if (code_point >= PLANE_SIZE)
        return nullptr;
    const Glyph& g = glyph_table()[code_point];
    return g.width == 0 ? nullptr : &g;
}

} // namespace vantu::machine
