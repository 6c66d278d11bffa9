// The framing screen on the virtual PC-98: the outline over a picture and its
// erasure, and the panel's colours on a screenshot.
#include <gtest/gtest.h>

#include <png.h>

#include <memory>
#include <string>
#include <vector>

#include "common/forwarding_seam.h"
#include "common/run_program.h"
#include "host/console.h"
#include "machine/pc98_machine.h"
#include "machine/seam.h"
#include "src/driver/scan_settings.h"
#include "src/preview/framing.h"
#include "src/preview/panel.h"

namespace vantu {
namespace {

using Plane = std::vector<uint8_t>;

// The machine as the program sees it, with plane E000 copied at every key poll.
class PollSnapshots final : public testing::ForwardingSeam {
public:
    explicit PollSnapshots(machine::Pc98Machine& m) : ForwardingSeam(m) {}
    void int18(machine::BiosRegs& regs) override
    {
        if ((regs.ax >> 8) == 0x05)
            top_plane.emplace_back(m_to.plane(3), m_to.plane(3) + machine::plane_bytes);
        if ((regs.ax >> 8) == 0x00)
            text_at_wait.emplace_back(m_to.text_codes(), m_to.text_codes() + machine::text_bytes);
        m_to.int18(regs);
    }

    std::vector<Plane> top_plane;    // plane E000 as each key poll found it
    std::vector<Plane> text_at_wait; // the text codes as each wait for a key found them
};

// A virtual PC-98 in simulated time with a key script, installed as the seam,
// the console stream feeding its text screen.
class Machine {
public:
    explicit Machine(const std::string& keys)
    {
        machine::MachineOptions o;
        o.key_script = keys;
        o.end_when_script_done = false;
        m_machine = std::make_unique<machine::Pc98Machine>(o);
        m_seam = std::make_unique<PollSnapshots>(*m_machine);
        machine::install_seam(m_seam.get());
        m_sink = host::add_console_sink([this](std::string_view b) { m_machine->console_input(b); });
    }
    ~Machine()
    {
        host::remove_console_sink(m_sink);
        machine::install_seam(nullptr);
    }
    machine::Pc98Machine& pc98() { return *m_machine; }
    PollSnapshots& seam() { return *m_seam; }

private:
    std::unique_ptr<machine::Pc98Machine> m_machine; // the virtual PC-98
    std::unique_ptr<PollSnapshots> m_seam;           // what the program sees
    int m_sink = -1;                                 // console sink handle
};

void paint_noise(machine::Pc98Machine& m)
{
    uint32_t state = 99;
    for (unsigned k = 0; k < machine::plane_count; ++k)
        for (std::size_t i = 0; i < machine::plane_bytes; ++i) {
            state = state * 1103515245u + 12345u;
            m.plane(k)[i] = static_cast<uint8_t>(state >> 16);
        }
}

bool dot(const Plane& p, unsigned x, unsigned y) { return p[80 * y + x / 8] & (0x80 >> (x % 8)); }

int16_t run(FrameArea& frame, uint32_t free_space = 0xFFFFFFFF)
{
    ScanMode mode;
    ImageGeometry geometry;
    OutputSpec output;
    output.format = FORMAT_BMP;
    return framing_run(free_space, &mode, &geometry, &frame, &output);
}

TEST(FramingOnTheMachine, OutlineIsOnlyOnTheFrameAndGoesAwayCompletely)
{
    Machine m("WAIT:4 UP WAIT:3 CTRL+SHIFT+RIGHT WAIT:3 HOME WAIT:2 ESC");
    paint_noise(m.pc98());
    std::vector<Plane> before;
    for (unsigned k = 0; k < machine::plane_count; ++k)
        before.emplace_back(m.pc98().plane(k), m.pc98().plane(k) + machine::plane_bytes);

    FrameArea frame;
    EXPECT_EQ(run(frame), -1);
    for (unsigned k = 0; k < machine::plane_count; ++k)
        EXPECT_EQ(Plane(m.pc98().plane(k), m.pc98().plane(k) + machine::plane_bytes), before[k]) << "plane " << k;

    // While it was drawn (at the fourth poll: three animation steps), the
    // outline changed dots of plane E000 on the default rectangle's sides only,
    // columns 160..479 and lines 100..299, and half of them (the dashes).
    const auto& snapshots = m.seam().top_plane;
    ASSERT_GE(snapshots.size(), 4u);
    const Plane& drawn = snapshots[3];
    unsigned changed = 0, perimeter = 0;
    for (unsigned y = 0; y < 400; ++y)
        for (unsigned x = 0; x < 640; ++x) {
            bool on_side = ((x == 160 || x == 479) && y >= 100 && y <= 299) ||
                           ((y == 100 || y == 299) && x >= 160 && x <= 479);
            bool differs = dot(drawn, x, y) != dot(before[3], x, y);
            perimeter += on_side;
            changed += differs;
            if (differs) {
                ASSERT_TRUE(on_side) << x << "," << y;
            }
        }
    EXPECT_GT(changed, perimeter / 3);
    EXPECT_LT(changed, perimeter * 2 / 3);
}

// The picture of a screenshot file.
struct Shot {
    std::vector<uint8_t> rgb; // 640 x 400, 3 bytes per dot
    bool has(unsigned cell_column, unsigned cell_line, unsigned cells, uint8_t r, uint8_t g, uint8_t b) const
    {
        for (unsigned y = cell_line * 16; y < cell_line * 16 + 16; ++y)
            for (unsigned x = cell_column * 8; x < (cell_column + cells) * 8; ++x) {
                const uint8_t* p = &rgb[(y * 640 + x) * 3];
                if (p[0] == r && p[1] == g && p[2] == b)
                    return true;
            }
        return false;
    }
};

Shot screenshot(machine::Pc98Machine& m, const std::string& path)
{
    Shot shot;
    EXPECT_TRUE(machine::write_screenshot(m, path));
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return shot;
    image.format = PNG_FORMAT_RGB;
    shot.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, shot.rgb.data(), 0, nullptr))
        shot.rgb.clear();
    return shot;
}

TEST(PanelOnTheMachine, CapacityRedAndDashesThenYellowAndReturn)
{
    testing::TempDir dir;
    Machine m("");
    FrameArea frame;
    ImageGeometry g;
    g.width = 642;
    g.height = 641;
    OutputSpec out;
    out.format = FORMAT_RAW;
    out.cluster_bytes = 1; // 1,234,567 bytes
    PanelPlace place;

    panel_draw(0xFF | PR_OVER_CAPACITY, &frame, &g, &place, &out);
    Shot over = screenshot(m.pc98(), dir / "over.png");
    ASSERT_EQ(over.rgb.size(), 640u * 400 * 3);
    // Capacity cells: line 14, columns 7..17 (0-based 13 and 6).
    EXPECT_TRUE(over.has(6, 13, 11, 255, 0, 0));
    EXPECT_FALSE(over.has(6, 13, 11, 255, 255, 0));
    // The Return line: no cyan, only the dashes.
    EXPECT_FALSE(over.has(1, 20, 17, 0, 255, 255));
    // The labels are white, the resolution values yellow.
    EXPECT_TRUE(over.has(1, 1, 10, 255, 255, 255));
    EXPECT_TRUE(over.has(11, 1, 6, 255, 255, 0));

    panel_draw(PR_CAPACITY, &frame, &g, &place, &out);
    Shot fits = screenshot(m.pc98(), dir / "fits.png");
    EXPECT_TRUE(fits.has(6, 13, 11, 255, 255, 0));
    EXPECT_FALSE(fits.has(6, 13, 11, 255, 0, 0));
    EXPECT_TRUE(fits.has(1, 20, 17, 0, 255, 255));
}

TEST(HelpOnTheMachine, PageShownThenTheTextScreenExactlyAsBefore)
{
    Machine m("WAIT:3 RET");
    FrameArea frame;
    ImageGeometry g;
    OutputSpec out;
    out.format = FORMAT_BMP;
    PanelPlace place{0, 62, 1};
    panel_draw(0xFF, &frame, &g, &place, &out);
    const Plane codes(m.pc98().text_codes(), m.pc98().text_codes() + machine::text_bytes);
    const Plane attributes(m.pc98().text_attributes(), m.pc98().text_attributes() + machine::text_bytes);

    help_show(SCREEN_TEXT_VISIBLE);

    ASSERT_EQ(m.seam().text_at_wait.size(), 1u);
    EXPECT_NE(m.seam().text_at_wait[0], codes); // the page was on the screen
    EXPECT_EQ(Plane(m.pc98().text_codes(), m.pc98().text_codes() + machine::text_bytes), codes);
    EXPECT_EQ(Plane(m.pc98().text_attributes(), m.pc98().text_attributes() + machine::text_bytes), attributes);
}

} // namespace
} // namespace vantu
