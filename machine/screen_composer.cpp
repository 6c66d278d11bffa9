// Composes what the screen shows.
#include "machine/screen_composer.h"

#include "machine/unifont.h"

namespace vantu::machine {

namespace {

constexpr int CELL_WIDTH = 8;   // dots per text column
constexpr int CELL_HEIGHT = 16; // lines per text row

// A box for characters the fonts lack, 8 or 16 dots wide.
constexpr Glyph box_glyph(uint8_t width)
{
    // Glyph rows are left-aligned in 16 bits, so the 8-dot box uses only the high byte: 0x42 for
    // its sides, 0x7E for top and bottom, with one blank dot left and right.
    const auto edges = static_cast<uint16_t>(width == 16 ? 0x4002 : 0x4200);
    const auto full = static_cast<uint16_t>(width == 16 ? 0x7FFE : 0x7E00);
    Glyph g;
    g.width = width;
    for (std::size_t r = 3; r < 13; ++r)
        g.rows[r] = edges;
    g.rows[2] = g.rows[13] = full;
    return g;
}
constexpr Glyph MISSING = box_glyph(16);
constexpr Glyph MISSING_NARROW = box_glyph(8);

// The eight dots of each line one cell shows, leftmost dot in bit 7.
std::array<uint8_t, CELL_HEIGHT> cell_dots(const CellChar& ch)
{
    std::array<uint8_t, CELL_HEIGHT> dots{};
    if (ch.part == CellChar::Part::Blank)
        return dots;
    const Glyph* g = unifont_glyph(ch.code_point);
    // Both halves of a full-width character take the same 16-dot box, so the two cells join into
    // one frame.
    if (g == nullptr)
        g = ch.part == CellChar::Part::Whole ? &MISSING_NARROW : &MISSING;
    // A full-width character whose glyph is only 8 dots wide is centred on its two cells.
    const bool centred = ch.part != CellChar::Part::Whole && g->width == 8;
    for (int r = 0; r < CELL_HEIGHT; ++r) {
        uint16_t row = g->rows[static_cast<std::size_t>(r)];
        // Moves the 8 dots across the cell boundary: 0xFF00 becomes 0x0FF0, so the left cell shows
        // 0x0F and the right cell 0xF0.
        if (centred)
            row = static_cast<uint16_t>(row >> 4);
        dots[static_cast<std::size_t>(r)] =
            static_cast<uint8_t>(ch.part == CellChar::Part::RightHalf ? row & 0xFF : row >> 8);
    }
    return dots;
}

void draw_graphics(const Planes& planes, const Palette& palette, ScreenPicture& out)
{
    // Worked out once per call rather than for each dot. Multiplying by 17 spreads a 4-bit level
    // over the whole byte: 7 gives 119, 15 gives 255.
    std::array<std::array<uint8_t, 3>, 16> colours{};
    for (unsigned i = 0; i < 16; ++i) {
        const Palette::Entry& e = palette.entry(i);
        colours[i] = {static_cast<uint8_t>(e.red * 17), static_cast<uint8_t>(e.green * 17),
                      static_cast<uint8_t>(e.blue * 17)};
    }
    uint8_t* p = out.rgb.data();
    for (unsigned y = 0; y < screen_height; ++y)
        for (unsigned x = 0; x < screen_width; ++x) {
            const auto& c = colours[planes.dot(x, y)];
            *p++ = c[0];
            *p++ = c[1];
            *p++ = c[2];
        }
}

void draw_text(const TextScreen& text, ScreenPicture& out)
{
    for (int row = 0; row < text_rows; ++row)
        for (int col = 0; col < text_columns; ++col) {
            const uint8_t attr = text.attribute(row, col);
            // Tested before reverse is applied, so a hidden cell stays hidden even when reversed.
            if (!(attr & attr_visible))
                continue;
            std::array<uint8_t, CELL_HEIGHT> dots = cell_dots(text.character(row, col));
            // Underline comes before reverse, so in a reversed cell the bottom line turns from
            // 0xFF to 0 and shows as a gap.
            if (attr & attr_underline)
                dots[CELL_HEIGHT - 1] = 0xFF;
            if (attr & attr_reverse)
                for (uint8_t& d : dots)
                    d = static_cast<uint8_t>(~d);
            const uint8_t red = attr & attr_red ? 255 : 0;
            const uint8_t green = attr & attr_green ? 255 : 0;
            const uint8_t blue = attr & attr_blue ? 255 : 0;
            for (int r = 0; r < CELL_HEIGHT; ++r) {
                const uint8_t d = dots[static_cast<std::size_t>(r)];
                // Unlit dots are not written, so the graphics or the black beneath show through.
                if (d == 0)
                    continue;
                uint8_t* line = out.rgb.data() +
                                3 * (static_cast<std::size_t>(row * CELL_HEIGHT + r) * ScreenPicture::width +
                                     static_cast<std::size_t>(col * CELL_WIDTH));
                for (int c = 0; c < CELL_WIDTH; ++c)
                    if (d & (0x80 >> c)) {
                        line[3 * c] = red;
                        line[3 * c + 1] = green;
                        line[3 * c + 2] = blue;
                    }
            }
        }
}

} // namespace

void compose_screen(const Planes& planes, const Palette& palette, const TextScreen& text, Layers layers,
                    ScreenPicture& out)
{
    // Either branch sets every dot, so nothing of an earlier picture in out survives. It must run
    // before the text, which only writes lit dots.
    if (layers.graphics)
        draw_graphics(planes, palette, out);
    else
        out.rgb.fill(0);
    if (layers.text)
        draw_text(text, out);
}

} // namespace vantu::machine
