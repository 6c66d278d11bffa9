// Port traffic and results of the palette, display-switch and keyboard operations.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "common/recording_seam.h"
#include "src/pc98/display.h"
#include "src/pc98/keyboard.h"
#include "src/pc98/palette.h"

namespace vantu {
namespace {

using test::RecordingSeam;
using test::SeamCall;

// The 4-bit red, green and blue each entry received, read back from the writes.
std::array<std::array<uint8_t, 3>, 16> loaded_levels(const RecordingSeam& seam)
{
    // Entries start at 0, so one that gets no write reads back as black.
    std::array<std::array<uint8_t, 3>, 16> levels{};
    unsigned index = 0;
    for (const SeamCall& c : seam.writes()) {
        switch (c.port) {
        // The chosen index stays in force for the component writes that follow, as one index write
        // serves three of them. The mask keeps it inside the 16 entries.
        case 0xA8: index = c.value & 15; break;
        case 0xAC: levels[index][0] = static_cast<uint8_t>(c.value); break;
        case 0xAA: levels[index][1] = static_cast<uint8_t>(c.value); break;
        case 0xAE: levels[index][2] = static_cast<uint8_t>(c.value); break;
        // ADD_FAILURE records the failure and goes on; the fatal gtest macros cannot be used in a
        // function that returns a value.
        default: ADD_FAILURE() << "write to port " << c.port;
        }
    }
    return levels;
}

// Each component is cut to its high nibble, so 0x1F gives 1, 0x2E gives 2 and 0xD3 gives 0xD.
// Green goes to 0xAA after red has gone to 0xAC, so the ports are not in rising order.
TEST(Palette, EntryWritesIndexRedGreenBlueHighNibbles)
{
    RecordingSeam seam;
    test::SeamScope scope(seam);
    pal_set_entry(5, 0x1F, 0x2E, 0xD3);
    std::vector<SeamCall> expected{SeamCall::out8(0xA8, 5), SeamCall::out8(0xAC, 0x1), SeamCall::out8(0xAA, 0x2),
                                   SeamCall::out8(0xAE, 0xD)};
    EXPECT_EQ(seam.calls, expected);
}

TEST(Palette, LoadWritesSixteenEntriesInOrder)
{
    RecordingSeam seam;
    test::SeamScope scope(seam);
    pal_load(GreyPalette);
    // Sixteen entries of four writes each; the check is fatal because the loop below indexes up to
    // call 63.
    ASSERT_EQ(seam.calls.size(), 64u);
    for (unsigned i = 0; i < 16; ++i) {
        EXPECT_EQ(seam.calls[4 * i], SeamCall::out8(0xA8, static_cast<uint8_t>(i)));
        // Grey entry i is 17 x i, whose high nibble is i: entry 5 is 0x55 and writes 5 three
        // times.
        for (unsigned k = 1; k < 4; ++k)
            EXPECT_EQ(seam.calls[4 * i + k].value, i) << "entry " << i;
    }
}

TEST(Palette, GreyPaletteIsSeventeenTimesTheIndex)
{
    for (unsigned i = 0; i < 16; ++i)
        EXPECT_EQ(GreyPalette[i], (std::array<uint8_t, 3>{uint8_t(17 * i), uint8_t(17 * i), uint8_t(17 * i)}));
}

// Brightness 0 leaves the levels alone. At -64 a component keeps about three quarters of its
// value: entry 5 is 85, drops to just under 64 and loads as level 3. At 255 it about doubles:
// entry 7 goes from 119 to about 238, level 14, while entry 8 would pass 255 and is capped at
// level 15.
TEST(Palette, ScaledLoadLevels)
{
    struct Case {
        int16_t brightness;                 // as the callers pass it
        std::array<uint8_t, 16> levels;     // 4-bit level of each entry, all three components
    };
    const Case cases[] = {
        {0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {-64, {0, 0, 1, 2, 3, 3, 4, 5, 6, 7, 7, 8, 9, 10, 10, 11}},
        {static_cast<int16_t>(0xFF01), {}}, // -255: all black
        {255, {0, 2, 4, 6, 8, 10, 12, 14, 15, 15, 15, 15, 15, 15, 15, 15}}, // brighter, capped at 255
    };
    for (const Case& c : cases) {
        // A new seam for each case keeps the writes of the case before out of loaded_levels.
        RecordingSeam seam;
        test::SeamScope scope(seam);
        pal_load_scaled(c.brightness, GreyPalette);
        auto levels = loaded_levels(seam);
        for (unsigned i = 0; i < 16; ++i)
            EXPECT_EQ(levels[i], (std::array<uint8_t, 3>{c.levels[i], c.levels[i], c.levels[i]}))
                << "brightness " << c.brightness << " entry " << i;
    }
}

TEST(Display, EachSwitchIsOneBiosCallOrOnePortWrite)
{
    struct Case {
        std::string name;          // the operation
        std::function<void()> run; // calls it
        SeamCall expected;         // its one access
    };
    // The three arguments of disp_graphics_mode are ORed and end up in the high byte of the second
    // register value: 0x80 | 0x40 | 0x01 = 0xC1 gives 0xC100.
    const Case cases[] = {
        {"graphics_mode", [] { disp_graphics_mode(0xC0, 0, 0); }, SeamCall::int18(0x4200, 0xC000)},
        {"graphics_mode_ors_its_bytes", [] { disp_graphics_mode(0x80, 0x40, 0x01); }, SeamCall::int18(0x4200, 0xC100)},
        {"analog_mode", [] { disp_analog_mode(1); }, SeamCall::out8(0x6A, 1)},
        {"graphics_on", [] { disp_graphics_on(); }, SeamCall::int18(0x4000)},
        {"graphics_off", [] { disp_graphics_off(); }, SeamCall::int18(0x4100)},
        {"text_on", [] { disp_text_on(); }, SeamCall::int18(0x0C00)},
        {"text_off", [] { disp_text_off(); }, SeamCall::int18(0x0D00)},
    };
    for (const Case& c : cases) {
        RecordingSeam seam;
        test::SeamScope scope(seam);
        c.run();
        // Comparing with a one-element list also fails on an extra access.
        EXPECT_EQ(seam.calls, std::vector<SeamCall>{c.expected}) << c.name;
    }
}

TEST(Keyboard, OperationsCallTheirFunctionsAndTakeTheRightPartOfAx)
{
    RecordingSeam seam;
    test::SeamScope scope(seam);
    uint16_t answer = 0;
    bool key_present = true;
    // The handler captures by reference, so the changes to answer and key_present further down
    // steer the later calls.
    seam.on_int18 = [&](machine::BiosRegs& r) {
        switch (r.ax >> 8) {
        case 0x00: r.ax = answer; break;
        // Just the low byte changes here, so kbd_shift_state must take AL; taking AH would give
        // 0x02.
        case 0x02: r.ax = static_cast<uint16_t>((r.ax & 0xFF00) | 0x11); break;
        case 0x05: // an empty buffer leaves AX as it was
            if (key_present)
                r.ax = answer;
            break;
        default: break;
        }
    };

    answer = 0x1C0D;
    EXPECT_EQ(kbd_wait_key(), 0x1C0D);
    answer = 0x3A00;
    EXPECT_EQ(kbd_poll_scan_code(), 0x3A);
    // ESC arrives with 0 in the high byte, so the poll returns 0 for a key that is really there.
    answer = 0x001B;
    EXPECT_EQ(kbd_poll_scan_code(), 0x00) << "ESC";
    // From here AX comes back as the 0x0500 it went in with, and the poll returns 0x05.
    key_present = false;
    EXPECT_EQ(kbd_poll_scan_code(), 0x05) << "empty buffer: the function number stays in AH";
    EXPECT_EQ(kbd_shift_state(), 0x11);
    kbd_reset();

    // The record holds AX as it was on entry, so the first call is 0x0000 although the handler
    // answered 0x1C0D.
    std::vector<SeamCall> expected{SeamCall::int18(0x0000), SeamCall::int18(0x0500), SeamCall::int18(0x0500),
                                   SeamCall::int18(0x0500), SeamCall::int18(0x0200), SeamCall::int18(0x0300)};
    EXPECT_EQ(seam.calls, expected);
}

} // namespace
} // namespace vantu
