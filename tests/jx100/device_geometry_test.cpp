// A device's pixels mapped onto the dot grid by their real positions: small
// hand-made line sources (odd resolutions, scans that start off the origin,
// a device that reaches less than the bed) against a plain computation of the
// overlaps in millimetres.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "jx100/bed_sampler.h"
#include "jx100/device_geometry.h"

namespace vantu::jx100 {
namespace {

// Rows of a device scan held in memory.
class DeviceRows : public LineSource {
public:
    DeviceRows(const DeviceScan& scan, const BedWindow& window, uint32_t seed)
        : m_scan(scan), m_geometry(device_geometry(scan, window))
    {
        m_pixels.resize(std::size_t{scan.pixels_per_line} * scan.rows * 3);
        uint32_t s = seed * 2654435761u + 1;
        for (auto& b : m_pixels) {
            s ^= s << 13;
            s ^= s >> 17;
            s ^= s << 5;
            b = static_cast<uint8_t>(s >> 9);
        }
    }
    const SourceGeometry& geometry() const override { return m_geometry; }
    const uint8_t* next_row() override
    {
        if (m_next >= m_scan.rows)
            return nullptr;
        return &m_pixels[std::size_t{m_next++} * m_scan.pixels_per_line * 3];
    }
    uint8_t at(uint32_t k, uint32_t r, unsigned c) const
    {
        return m_pixels[(std::size_t{r} * m_scan.pixels_per_line + k) * 3 + c];
    }

private:
    DeviceScan m_scan;
    SourceGeometry m_geometry;
    std::vector<uint8_t> m_pixels;
    uint32_t m_next = 0;
};

double overlap(double a0, double a1, double b0, double b1) { return std::max(0.0, std::min(a1, b1) - std::max(a0, b0)); }

// Dot i of line j: the pixels' values weighted by the area they share with the
// dot, white for the rest, in mm and long double.
int reference(const DeviceRows& rows, const DeviceScan& scan, const BedWindow& w, uint32_t i, uint32_t j, unsigned c)
{
    const double x0 = i * BED_WIDTH_MM / w.dots, x1 = (i + 1) * BED_WIDTH_MM / w.dots;
    const double y0 = j * BED_LENGTH_MM / w.lines, y1 = (j + 1) * BED_LENGTH_MM / w.lines;
    const double px = 25.4 / scan.x_dpi, py = 25.4 / scan.y_dpi;
    long double sum = 0, covered = 0;
    for (uint32_t r = 0; r < scan.rows; ++r) {
        const double oy = overlap(y0, y1, scan.top_mm + r * py, scan.top_mm + (r + 1) * py);
        if (oy <= 0)
            continue;
        for (uint32_t k = 0; k < scan.pixels_per_line; ++k) {
            const double ox = overlap(x0, x1, scan.left_mm + k * px, scan.left_mm + (k + 1) * px);
            sum += static_cast<long double>(ox) * oy * rows.at(k, r, c);
            covered += static_cast<long double>(ox) * oy;
        }
    }
    const long double area = static_cast<long double>(x1 - x0) * (y1 - y0);
    sum += (area - covered) * 255;
    return static_cast<int>(std::floor(sum / area + 0.5L));
}

TEST(DeviceGeometry, PixelsLandOnTheDotsTheyCover)
{
    struct Case {
        const char* what;
        DeviceScan scan;
        BedWindow window;
    } cases[] = {
        {"odd resolutions, whole bed", {37, 53, 0, 0, 146, 334}, {50, 77, 0, 77}},
        {"odd resolutions, more pixels than dots", {91, 59, 0, 0, 359, 372}, {23, 31, 0, 31}},
        {"the trial read at 101.6 dpi, a fixed value", {101.6, 101.6, 0, 0, 400, 640}, {400, 640, 0, 640}},
        {"a pass that starts 12.7 mm down", {50, 50, 0, 12.7, 197, 80}, {40, 64, 5, 32}},
        {"a scan that starts off the origin across", {45, 33, 3.3, 7.1, 150, 150}, {64, 100, 0, 100}},
        {"a device reaching 60 x 90 mm of the bed", {40, 40, 0, 0, 94, 141}, {80, 128, 0, 128}},
        {"x and y at different resolutions", {600, 75, 0, 0, 2362, 472}, {17, 13, 0, 13}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        DeviceRows rows(k.scan, k.window, k.window.dots + k.window.lines);
        DeviceRows check(k.scan, k.window, k.window.dots + k.window.lines);
        BedSampler sampler(rows, k.window.dots);
        std::vector<uint8_t> rgb;
        for (uint32_t j = k.window.first_line; j < k.window.first_line + k.window.line_count; ++j) {
            ASSERT_TRUE(sampler.line(j, rgb));
            for (uint32_t i = 0; i < k.window.dots; ++i)
                for (unsigned c = 0; c < 3; ++c)
                    ASSERT_NEAR(rgb[std::size_t{i} * 3 + c], reference(check, k.scan, k.window, i, j, c), 1)
                        << "dot " << i << " of line " << j;
        }
    }
}

TEST(DeviceGeometry, PassSpansAndWantedResolutions)
{
    // The trial read's grid: 400 dots over 100 mm, 640 lines over 160 mm.
    const BedWindow trial{400, 640, 0, 640};
    EXPECT_DOUBLE_EQ(wanted_x_dpi(trial), 101.6);
    EXPECT_DOUBLE_EQ(wanted_y_dpi(trial), 101.6);
    EXPECT_DOUBLE_EQ(pass_span(trial).top_mm, 0.0);
    EXPECT_DOUBLE_EQ(pass_span(trial).bottom_mm, 160.0);
    // Lines 100..299 of 1024, and a pass that runs off the bed's end.
    const BedSpan middle = pass_span({640, 1024, 100, 200});
    EXPECT_DOUBLE_EQ(middle.top_mm, 15.625);
    EXPECT_DOUBLE_EQ(middle.bottom_mm, 46.875);
    EXPECT_DOUBLE_EQ(pass_span({400, 640, 600, 100}).bottom_mm, 160.0);
    const BedSpan beyond = pass_span({400, 640, 700, 10});
    EXPECT_LE(beyond.bottom_mm, beyond.top_mm);
}

} // namespace
} // namespace vantu::jx100
