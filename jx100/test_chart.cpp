// Drawing the built-in test chart.
#include "jx100/test_chart.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace vantu::jx100 {

namespace {

struct Rgb {
    uint8_t r, g, b; // red, green, blue
};

constexpr Rgb BLACK{0, 0, 0};

// The eight patches: red, green, blue, cyan, magenta, yellow, black, mid grey.
constexpr std::array<Rgb, 8> PATCHES{{
    {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 255, 255}, {255, 0, 255}, {255, 255, 0}, {0, 0, 0}, {128, 128, 128},
}};

constexpr uint32_t FONT_SCALE = 5;  // pixels per font dot
constexpr uint32_t FONT_ADVANCE = 6; // font dots from one character to the next

// A 5 x 7 glyph: seven rows, bit 4 the leftmost dot.
struct Glyph {
    char c;                    // the character
    std::array<uint8_t, 7> rows; // dot rows, top first
};

// Just the characters of the label.
constexpr std::array<Glyph, 16> FONT{{
    {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {' ', {0, 0, 0, 0, 0, 0, 0}},
}};

constexpr std::string_view LABEL = "VANTU JX-100 TEST CHART";

class Canvas {
public:
    explicit Canvas(BedPicture& p) : m_p(p) {}

    void dot(int64_t x, int64_t y, Rgb c)
    {
        if (x < 0 || y < 0 || x >= int64_t{m_p.width} || y >= int64_t{m_p.height})
            return;
        uint8_t* d = &m_p.rgb[(static_cast<std::size_t>(y) * m_p.width + static_cast<std::size_t>(x)) * 3];
        d[0] = c.r;
        d[1] = c.g;
        d[2] = c.b;
    }

    // The rectangle [x, x + w) x [y, y + h).
    void fill(uint32_t x, uint32_t y, uint32_t w, uint32_t h, Rgb c)
    {
        for (uint32_t v = y; v < y + h; ++v)
            for (uint32_t u = x; u < x + w; ++u)
                dot(u, v, c);
    }

private:
    BedPicture& m_p; // the picture drawn on
};

void draw_label(Canvas& canvas)
{
    const uint32_t width = static_cast<uint32_t>(LABEL.size()) * FONT_ADVANCE * FONT_SCALE;
    const uint32_t left = (CHART_WIDTH - width) / 2;
    for (std::size_t k = 0; k < LABEL.size(); ++k) {
        for (const Glyph& g : FONT) {
            if (g.c != LABEL[k])
                continue;
            for (uint32_t row = 0; row < 7; ++row)
                for (uint32_t col = 0; col < 5; ++col)
                    if (g.rows[row] & (0x10 >> col))
                        canvas.fill(left + (static_cast<uint32_t>(k) * FONT_ADVANCE + col) * FONT_SCALE,
                                    CHART_LABEL_TOP + row * FONT_SCALE, FONT_SCALE, FONT_SCALE, BLACK);
        }
    }
}

void draw_wedge(Canvas& canvas)
{
    for (unsigned k = 0; k < 16; ++k) {
        const uint8_t v = chart_wedge_level(k);
        canvas.fill(CHART_WEDGE_LEFT + 45 * k, CHART_WEDGE_TOP, 45, 160, Rgb{v, v, v});
    }
}

void draw_patches(Canvas& canvas)
{
    for (unsigned k = 0; k < PATCHES.size(); ++k)
        canvas.fill(CHART_PATCH_LEFT + 90 * k, CHART_PATCH_TOP, 90, 160, PATCHES[k]);
}

// Four groups of vertical lines (1 to 4 pixels wide, gaps as wide) on the left,
// and the same as horizontal lines on the right.
void draw_fine_lines(Canvas& canvas)
{
    for (uint32_t g = 0; g < 4; ++g) {
        const uint32_t w = g + 1;
        const uint32_t left = 40 + g * 90;
        for (uint32_t x = 0; x + w <= 80; x += 2 * w)
            canvas.fill(left + x, CHART_LINES_TOP, w, 240, BLACK);
        const uint32_t top = CHART_LINES_TOP + g * 60;
        for (uint32_t y = 0; y + w <= 50; y += 2 * w)
            canvas.fill(420, top + y, 340, w, BLACK);
    }
}

void draw_circles(Canvas& canvas)
{
    const int64_t cx = CHART_CIRCLE_X;
    const int64_t cy = CHART_CIRCLE_Y;
    const int64_t outer = 40 * CHART_CIRCLES + 2;
    for (int64_t y = cy - outer; y <= cy + outer; ++y) {
        for (int64_t x = cx - outer; x <= cx + outer; ++x) {
            const int64_t d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            for (int64_t r = 40; r <= 40 * int64_t{CHART_CIRCLES}; r += 40)
                if (d2 >= (r - 1) * (r - 1) && d2 <= (r + 2) * (r + 2) - 1)
                    canvas.dot(x, y, BLACK);
        }
    }
    canvas.fill(CHART_CIRCLE_X - 1, CHART_CIRCLE_Y - 1, 3, 3, BLACK);
}

} // namespace

BedPicture draw_test_chart()
{
    BedPicture p = blank_picture(CHART_WIDTH, CHART_HEIGHT);
    Canvas canvas(p);
    draw_label(canvas);
    draw_wedge(canvas);
    draw_patches(canvas);
    draw_fine_lines(canvas);
    draw_circles(canvas);
    return p;
}

} // namespace vantu::jx100
