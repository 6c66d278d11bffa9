// The trial read over the virtual PC-98 and the scanner model: the picture it
// paints (and the preview file made from it) against an independent computation
// from the bed picture; "psf", ESC part way, and no card.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "common/scan_harness.h"
#include "src/driver/preview_file.h"
#include "src/driver/trial_read.h"

namespace vantu {
namespace {

using testing::Picture;
using testing::ScanMachine;
using testing::TempDir;

using Planes = std::array<std::vector<uint8_t>, machine::plane_count>;

// The bed at 400 dots per 10 cm: 400 dots across, 640 lines along, so scanner
// dot i of line j is picture dot (i, j).
constexpr unsigned bed_dots = 400;
constexpr unsigned bed_lines = 640;

uint8_t grey_of(const Picture& p, unsigned x, unsigned y)
{
    return static_cast<uint8_t>((299 * p.at(x, y, 0) + 587 * p.at(x, y, 1) + 114 * p.at(x, y, 2)) / 1000);
}

// The screen the trial read should leave, from the formulas as written:
// output line n (1..640) is scanner line n, the last line repeated for the one
// the bed does not have; its dot k lands at screen (n - 1, 399 - k) (lines up
// the screen, successive lines to the right). Depth 6: v >> 2, mapped to 31
// levels (k 31 / 64) and dithered ((v >> 1) + (v & (n ^ k) & 1)); depth 1:
// 1 for v >= 128, mapped to 0 or 14, no dither. Only the lines up to
// `lines_shown` (whole bands of 8) are painted; the rest stays 0.
Planes expected_screen(const Picture& bed, bool fill, unsigned lines_shown = bed_lines)
{
    Planes planes;
    for (auto& p : planes)
        p.assign(machine::plane_bytes, 0);
    for (unsigned n = 1; n <= lines_shown; ++n) {
        const unsigned line = std::min(n, bed_lines - 1);
        for (unsigned k = 0; k < bed_dots; ++k) {
            const uint8_t v = grey_of(bed, k, line);
            uint8_t level;
            if (fill) {
                const unsigned mapped = (v >> 2) * 31u / 64u;
                level = static_cast<uint8_t>((mapped >> 1) + (mapped & (n ^ k) & 1));
            } else {
                level = v >= 128 ? 14 : 0;
            }
            const unsigned x = n - 1, y = 399 - k;
            for (unsigned b = 0; b < 4; ++b)
                if (level & (1u << b))
                    planes[b][80 * y + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
    }
    return planes;
}

Planes planes_of(ScanMachine& m)
{
    Planes planes;
    for (unsigned k = 0; k < machine::plane_count; ++k)
        planes[k].assign(m.machine().plane(k), m.machine().plane(k) + machine::plane_bytes);
    return planes;
}

void scribble_planes(ScanMachine& m)
{
    for (unsigned k = 0; k < machine::plane_count; ++k)
        std::fill_n(m.machine().plane(k), machine::plane_bytes, static_cast<uint8_t>(0x5A + k));
}

// How many screen dots of the two screens differ (0 when they are equal).
std::size_t differences(const Planes& a, const Planes& b)
{
    std::size_t n = 0;
    for (unsigned k = 0; k < machine::plane_count; ++k)
        for (std::size_t i = 0; i < machine::plane_bytes; ++i)
            n += static_cast<std::size_t>(__builtin_popcount(a[k][i] ^ b[k][i]));
    return n;
}

class TrialRead : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_bed = Picture::noise(bed_dots, bed_lines, 17);
        // A smooth ramp across part of the bed, so grey levels near the dither's
        // half steps occur in runs, not only as noise.
        for (unsigned y = 0; y < 64; ++y)
            for (unsigned x = 0; x < bed_dots; ++x)
                for (unsigned c = 0; c < 3; ++c)
                    m_bed.rgb[(y * bed_dots + x) * 3 + c] = static_cast<uint8_t>(x * 255 / (bed_dots - 1));
        m_bed_path = m_dir / "bed.png";
        testing::write_png(m_bed_path, m_bed);
    }

    TempDir m_dir;          // the bed picture and the preview file
    Picture m_bed;          // the bed picture
    std::string m_bed_path; // its PNG file
};

TEST_F(TrialRead, PaintsTheBedAndTheFileHoldsItByteForByte)
{
    ScanMachine m("sim:" + m_bed_path);
    scribble_planes(m);
    ASSERT_EQ(trial_read(1, 0x00D0, 0x00D2), 0);
    const Planes expected = expected_screen(m_bed, true);
    EXPECT_EQ(differences(planes_of(m), expected), 0u);
    EXPECT_NE(m.console().find("[Vantu]: \e[5m試し読み中です.\e[0m\r\n"), std::string::npos);

    const std::string path = m_dir / PREVIEW_FILE_NAME;
    ASSERT_EQ(preview_save(path), 0);
    std::vector<uint8_t> file = testing::read_whole_file(path);
    ASSERT_EQ(file.size(), 128000u);
    for (unsigned k = 0; k < machine::plane_count; ++k)
        EXPECT_TRUE(std::equal(expected[k].begin(), expected[k].end(), file.begin() + k * machine::plane_bytes))
            << "plane " << k;
}

TEST_F(TrialRead, OneBitSamplesShowBlackAndNearWhite)
{
    ScanMachine m("sim:" + m_bed_path);
    ASSERT_EQ(trial_read(0, 0x00D0, 0x00D2), 0);
    EXPECT_EQ(differences(planes_of(m), expected_screen(m_bed, false)), 0u);
    for (unsigned y = 0; y < 400; y += 7)
        for (unsigned x = 0; x < 640; x += 3) {
            uint8_t v = m.screen_dot(x, y);
            ASSERT_TRUE(v == 0 || v == 14) << x << "," << y;
        }
}

TEST_F(TrialRead, EscPartWayLeavesThePaintedBands)
{
    // One poll before the command block, one per row: ESC at row 50, after
    // six bands of 8 lines were drawn.
    ScanMachine m("sim:" + m_bed_path, "WAIT:50 ESC");
    scribble_planes(m);
    EXPECT_EQ(trial_read(1, 0x00D0, 0x00D2), 24);
    EXPECT_EQ(differences(planes_of(m), expected_screen(m_bed, true, 48)), 0u);
}

TEST_F(TrialRead, NoCardMeansNoScanAndACleanScreen)
{
    ScanMachine m("none");
    scribble_planes(m);
    EXPECT_EQ(trial_read(1, 0x00D0, 0x00D2), -1);
    Planes blank;
    for (auto& p : blank)
        p.assign(machine::plane_bytes, 0);
    EXPECT_EQ(planes_of(m), blank);
}

} // namespace
} // namespace vantu
