// The virtual PC-98 as a whole: the open bus, INT 18h, the clock ticks, the
// palette and switches as the screen shows them, the key reader, and the
// headless end decided by what the program touches.
#include <gtest/gtest.h>

#include <cstdio>

#include "host/console.h"
#include "machine/keyboard.h"
#include "machine/palette.h"
#include "machine/pc98_machine.h"
#include "machine/text_screen.h"

namespace vantu::machine {
namespace {

MachineOptions with_keys(const char* script)
{
    // The other options keep their defaults, which means simulated time: the exact microsecond
    // count checked below depends on that.
    MachineOptions o;
    o.key_script = script;
    return o;
}

// Runs one INT 18h call and returns the registers as the call left them. BX goes in as 0xFFFF, so
// a BH of 1 or 0 afterwards must have been written by the call.
BiosRegs bios(Pc98Machine& pc98, uint16_t ax, uint16_t cx = 0)
{
    BiosRegs r;
    r.ax = ax;
    r.bx = 0xFFFF;
    r.cx = cx;
    pc98.int18(r);
    return r;
}

// One dot of the composed screen.
std::array<uint8_t, 3> shown(Pc98Machine& pc98, int x, int y)
{
    auto picture = std::make_unique<ScreenPicture>();
    pc98.compose(*picture);
    const uint8_t* p = picture->rgb.data() + 3 * (y * ScreenPicture::width + x);
    return {p[0], p[1], p[2]};
}

TEST(Pc98Machine, PortsNobodyAnswersReadOpenBus)
{
    Pc98Machine pc98(MachineOptions{});
    EXPECT_EQ(pc98.in8(0x00D0), 0xFF);
    EXPECT_EQ(pc98.in16(0x00D2), 0xFFFF);
    pc98.out8(0x00D0, 0x80); // ignored
    EXPECT_EQ(pc98.in8(0x6A), 0xFF) << "the mode port is write-only";
    // The mask leaves out bits 2, 3 and 5, which may be set. An open bus would give 0xD3 here, not
    // 0.
    EXPECT_EQ(pc98.in8(0xA0) & 0xD3, 0x00) << "the GDC answers with its status";
    EXPECT_EQ(pc98.bios_byte(bios_gdc_flags_address), 0);
}

TEST(Pc98Machine, EveryPortAccessAndBiosCallIsOneMicrosecond)
{
    Pc98Machine pc98(with_keys("WAIT:1"));
    pc98.in8(0xA0);
    pc98.out8(0xA8, 3);
    pc98.in16(0xD2);
    bios(pc98, 0x0500);
    // Looking at BIOS memory, the retrace count or a plane costs no time; the total of 4 is the
    // three port accesses, the 16-bit one counted once, plus the BIOS call.
    pc98.bios_byte(0x54D);
    pc98.retrace_count();
    pc98.plane(0);
    EXPECT_EQ(pc98.clock().now_us(), 4u);
}

TEST(Pc98Machine, KeyboardFunctionsOfInt18)
{
    Pc98Machine pc98(with_keys("CTRL+DOWN y"));
    // Function 05h takes the key out of the buffer, so the 0000h read further down gets y
    // (0x1579).
    BiosRegs r = bios(pc98, 0x0500);
    EXPECT_EQ(r.ax, 0x3D00);
    EXPECT_EQ(r.bx >> 8, 1) << "BH: a key was there";
    r = bios(pc98, 0x0200);
    EXPECT_EQ(r.ax, 0x0210) << "AL: the shift state";
    r = bios(pc98, 0x0000);
    EXPECT_EQ(r.ax, 0x1579);
    bios(pc98, 0x0300);
    pc98.keyboard().press(0x1C0D, 0); // a front end's key
    r = bios(pc98, 0x0500);
    EXPECT_EQ(r.ax, 0x1C0D);
    r = bios(pc98, 0x0500);
    EXPECT_EQ(r.ax, 0x0500) << "an empty buffer leaves AX as it was";
    EXPECT_EQ(r.bx >> 8, 0);
    r = bios(pc98, 0x1234, 0x5678);
    EXPECT_EQ(r.ax, 0x1234) << "an unknown function changes nothing";
    EXPECT_EQ(r.cx, 0x5678);
}

TEST(Pc98Machine, DisplaySwitchesPaletteAndTheComposedScreen)
{
    Pc98Machine pc98(MachineOptions{});
    int changes = 0;
    pc98.set_display_listener([&] { ++changes; });
    // Dot (9, 2) has pixel value 0b1010 = entry 10.
    pc98.plane(1)[80 * 2 + 1] = 0x40;
    pc98.plane(3)[80 * 2 + 1] = 0x40;
    EXPECT_EQ(changes, 2) << "taking plane memory announces a change";
    changes = 0;
    // Port 0xA8 picks the entry that the colour writes then fill, so it must come first. The three
    // announcements match the three colour writes.
    pc98.out8(0xA8, 10);
    pc98.out8(0xAC, 0x1F); // red: only the low 4 bits count
    pc98.out8(0xAA, 0x07);
    pc98.out8(0xAE, 0x0C);
    EXPECT_EQ(pc98.palette().entry(10), (Palette::Entry{15, 7, 12}));
    EXPECT_EQ(changes, 3);

    EXPECT_FALSE(pc98.graphics_shown());
    EXPECT_EQ(shown(pc98, 9, 2), (std::array<uint8_t, 3>{0, 0, 0})) << "graphics off show black";
    bios(pc98, 0x4200, 0xC000);
    bios(pc98, 0x4000);
    EXPECT_TRUE(pc98.graphics_shown());
    EXPECT_EQ(shown(pc98, 9, 2), (std::array<uint8_t, 3>{255, 119, 204})) << "c x 17";
    // Counted on from 3: the two BIOS calls bring two more, and composing the picture brings none.
    EXPECT_EQ(changes, 5);
    bios(pc98, 0x4100);
    EXPECT_FALSE(pc98.graphics_shown());
    bios(pc98, 0x0D00);
    EXPECT_FALSE(pc98.text_shown());
    bios(pc98, 0x0C00);
    EXPECT_TRUE(pc98.text_shown());
}

TEST(Pc98Machine, ConsoleStreamReachesTheTextScreenAndKeyReadsComeFromTheKeyboard)
{
    Pc98Machine pc98(with_keys("WAIT:3 Y"));
    pc98.console_input("\e[2;3Hok");
    {
        std::lock_guard<std::mutex> lock(pc98.lock());
        // The escape sequence counts rows and columns from 1, row_text() from 0: row 2, column 3
        // is index 1 after two blanks.
        EXPECT_EQ(pc98.text_screen().row_text(1), "  ok");
    }
    EXPECT_EQ(host::console_read_key(), 'Y') << "a blocking read passes over WAIT";
}

TEST(Pc98MachineDeathTest, HeadlessRunEndsOnlyWhenOnlyTheDisplayIsBusy)
{
    // The statement runs in a child process whose stderr must match the pattern, hence the sink
    // that copies console output there. The message has to follow "scan done" directly, so an exit
    // during the scan fails the test.
    EXPECT_EXIT(
        {
            host::add_console_sink([](std::string_view b) { std::fwrite(b.data(), 1, b.size(), stderr); });
            Pc98Machine pc98(MachineOptions{});
            // A scan: every row polls the keyboard and reads the scanner's ports.
            const uint64_t until = pc98.retrace_count() + 700;
            while (pc98.retrace_count() < until) {
                bios(pc98, 0x0500);
                // These reads also drive the clock, as retrace_count() does not advance it. A
                // round takes 101 us, and 700 retraces are about 12.4 simulated seconds.
                for (int i = 0; i < 100; ++i)
                    pc98.in8(0xD0);
            }
            std::fputs("scan done\n", stderr);
            // The framing screen: the GDC status and the keyboard only.
            for (;;) {
                // Same polling rhythm as the scan; only the port differs, so the port decides that
                // the run ends.
                bios(pc98, 0x0500);
                for (int i = 0; i < 100; ++i)
                    pc98.in8(0xA0);
            }
        },
        ::testing::ExitedWithCode(255), "scan done\n\\[Vantu\\]: キー入力がありません\\.");
}

} // namespace
} // namespace vantu::machine
