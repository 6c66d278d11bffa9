// What the front ends show, read from the virtual PC-98.
#include "frontends/shown_screen.h"

#include "machine/palette.h"
#include "machine/planes.h"
#include "machine/text_screen.h"

namespace vantu::frontends {

namespace {

// The eight bits of a plane byte spread over eight bytes: byte k holds bit 7 - k
// (the k-th dot from the left) in its bit 0.
constexpr std::array<uint64_t, 256> spread_table = [] {
    std::array<uint64_t, 256> t{};
    for (unsigned b = 0; b < 256; ++b)
        for (unsigned k = 0; k < 8; ++k)
            if (b & (0x80u >> k))
                t[b] |= uint64_t{1} << (8 * k);
    return t;
}();

uint64_t spread_bits(uint8_t b) { return spread_table[b]; }

} // namespace

Rgb attribute_colour(uint8_t a)
{
    return (a & attribute_red ? 0xFF0000u : 0u) | (a & attribute_green ? 0x00FF00u : 0u) |
           (a & attribute_blue ? 0x0000FFu : 0u);
}

void unpack_line(const std::array<const uint8_t*, 4>& line_bytes, uint8_t* dots)
{
    for (int byte = 0; byte < graphics_width / 8; ++byte) {
        // Bit k of the pixel value from plane k, eight dots at a time.
        const uint64_t eight = spread_bits(line_bytes[0][byte]) | spread_bits(line_bytes[1][byte]) << 1 |
                               spread_bits(line_bytes[2][byte]) << 2 | spread_bits(line_bytes[3][byte]) << 3;
        for (int k = 0; k < 8; ++k)
            dots[byte * 8 + k] = static_cast<uint8_t>(eight >> (8 * k) & 0x0F);
    }
}

std::array<Rgb, 16> shown_palette(machine::Pc98Machine& m)
{
    std::array<Rgb, 16> out{};
    if (!m.graphics_shown())
        return out;
    for (unsigned i = 0; i < 16; ++i) {
        const machine::Palette::Entry& e = m.palette().entry(i);
        out[i] = static_cast<Rgb>(e.red * 17u << 16 | e.green * 17u << 8 | e.blue * 17u);
    }
    return out;
}

void read_graphics(machine::Pc98Machine& m, ShownScreen& out)
{
    const machine::Planes& planes = m.planes();
    for (int y = 0; y < graphics_height; ++y) {
        const std::size_t at = static_cast<std::size_t>(y * graphics_width / 8);
        unpack_line({planes.plane(0) + at, planes.plane(1) + at, planes.plane(2) + at, planes.plane(3) + at},
                    &out.dots[static_cast<std::size_t>(y * graphics_width)]);
    }
    out.palette = shown_palette(m);
}

void read_shown_screen(machine::Pc98Machine& m, ShownScreen& out)
{
    std::lock_guard<std::mutex> hold(m.lock());
    // The graphics alone, as pixel values and palette: the text goes over them as characters.
    read_graphics(m, out);
    out.text_shown = m.text_shown();
    const machine::TextScreen& text = m.text_screen();
    for (int row = 0; row < text_rows; ++row) {
        for (int col = 0; col < text_columns; ++col) {
            ShownCell& cell = out.cells[static_cast<std::size_t>(row * text_columns + col)];
            const machine::CellChar c = text.character(row, col);
            cell.attribute = text.attribute(row, col);
            switch (c.part) {
            case machine::CellChar::Part::Blank:
                cell.glyph.clear();
                cell.columns = 1;
                break;
            case machine::CellChar::Part::Whole:
                cell.glyph = text.cell_text(row, col);
                cell.columns = 1;
                break;
            case machine::CellChar::Part::LeftHalf:
                cell.glyph = text.cell_text(row, col);
                cell.columns = 2;
                break;
            case machine::CellChar::Part::RightHalf:
                cell.glyph.clear();
                cell.columns = 0;
                break;
            }
        }
    }
}

} // namespace vantu::frontends
