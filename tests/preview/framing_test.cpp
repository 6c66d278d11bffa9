// The framing screen: keys against the frame, size, resolution and start
// offsets it leaves; the outline's GDC figures; the panel refreshes and the
// screen switches, all over the fake PC-98.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "common/console_capture.h"
#include "common/fake_pc98.h"
#include "host/charset.h"
#include "src/pc98/keyboard.h"
#include "src/preview/frame_outline.h"
#include "src/preview/framing.h"

namespace vantu {
namespace {

using test::FakeKey;
using test::FakePc98;
using test::FakeSeamScope;
using namespace test; // key data

// These are bit masks, so the key tables can join them with |.
constexpr uint8_t SHIFT = SHIFT_SHIFT;
constexpr uint8_t CTRL = SHIFT_CTRL;
constexpr uint8_t GRPH = SHIFT_GRPH;
constexpr uint8_t CAPS = SHIFT_CAPS;
constexpr uint8_t KANA = SHIFT_KANA;

FakeKey key(uint16_t data, uint8_t shift = 0) { return FakeKey{data, shift}; }
// A poll that finds no key. The loop uses such polls for its animation steps and panel refreshes,
// so the number of waits in a script decides how far those get.
FakeKey wait() { return FakeKey{std::nullopt, 0}; }
std::vector<FakeKey> repeat(FakeKey k, int n) { return std::vector<FakeKey>(static_cast<std::size_t>(n), k); }

// The other fields keep their defaults; framing_run works out width and height from the
// resolutions and the frame.
ImageGeometry resolutions(uint32_t x, uint32_t y)
{
    ImageGeometry g;
    g.x_res = x;
    g.y_res = y;
    return g;
}

// What a run of the framing screen started from and what it left.
struct Start {
    FrameArea frame{};
    ImageGeometry geometry{};
    // The largest value, so Return is not refused for lack of space unless a case sets its own
    // figure.
    uint32_t free_space = 0xFFFFFFFF;
};

struct Outcome {
    // Neither 0 (confirmed) nor -1 (left by ESC), so a result that was not stored cannot pass for
    // either.
    int16_t result = 99;
    FrameArea frame;
    ImageGeometry geometry;
    ScanMode mode;
};

// Runs framing_run over the fake with the keys; the table must end the loop itself.
Outcome run_framing(FakePc98& fake, const std::vector<FakeKey>& keys, const Start& start = {})
{
    FakeSeamScope scope(fake);
    // When this list runs out the fake supplies an ESC, so a script without its own ending still
    // leaves the loop with -1.
    fake.keys.assign(keys.begin(), keys.end());
    Outcome o;
    // framing_run changes the frame and geometry through pointers, so it works on copies and the
    // caller's start values stay as they were.
    o.frame = start.frame;
    o.geometry = start.geometry;
    OutputSpec output;
    // A colour row is 3 bytes per dot, so the default 200 x 320 picture takes 54 + 600 x 320 =
    // 192054 bytes. The capacity cases are built around that figure.
    output.format = FORMAT_BMP; // colour BMP: 54 + stride x height
    o.result = framing_run(start.free_space, &o.mode, &o.geometry, &o.frame, &output);
    return o;
}

TEST(Framing, ClampAndPixels)
{
    // Low bound compared signed: a value pushed below 0 comes back to lo.
    EXPECT_EQ(clamp_range(0xFFF0, 0, 3200), 0);
    // 0x9000 is 36864 unsigned, which would lie inside 256 to 40960, but as a signed value it is
    // negative and so goes to the low bound.
    EXPECT_EQ(clamp_range(0x9000, 256, 0xA000), 256);
    EXPECT_EQ(clamp_range(3216, 0, 3200), 3200);
    EXPECT_EQ(clamp_range(40000, 256, 60000), 256); // 40000 is negative as a signed value
    EXPECT_EQ(clamp_range(256, 256, 256), 256);
    EXPECT_EQ(clamp_range(1000, 256, 6400), 1000);

    // The result is length x resolution / 64000, rounded down: 3200 x 4000 / 64000 = 200, and 15 x
    // 4000 / 64000 is below 1 and gives 0. The product can pass 16 bits by far, as in 10240 x
    // 64000.
    EXPECT_EQ(len_to_pixels(3200, 4000), 200);
    EXPECT_EQ(len_to_pixels(5120, 4000), 320);
    EXPECT_EQ(len_to_pixels(10240, 64000), 10240);
    EXPECT_EQ(len_to_pixels(6400, 1000), 100);
    EXPECT_EQ(len_to_pixels(15, 4000), 0);
}

struct KeyCase {
    const char* name;
    Start start;
    std::vector<FakeKey> keys; // ESC follows unless the table ends the loop
    int16_t result;
    FrameArea frame;
    // The resolutions follow the zoom value z as z x 64000 / 16384, rounded down, when x and y are
    // equal. An entry of 4000 is z 1024, and one step to 1025 gives 4003. At 2:1 the y figure is
    // twice that before rounding, so the same step gives 4003 and 8007.
    uint32_t x_res, y_res;
    uint16_t width, height;
    // These are the frame's position turned into pixels at the final resolution, so position 1616
    // at 4000 becomes 101.
    uint16_t start_x, start_y;
};

// An arrow changes a position by 16 units, one pixel at resolution 4000; CTRL makes it 256 units,
// 16 pixels; SHIFT turns the change to the lengths. Lengths stay at 256 or more, and position plus
// length must stay within 6400 in x and 10240 in y.
TEST(Framing, KeysAgainstFrameSizeAndResolution)
{
    const FrameArea def{1600, 2560, 3200, 5120};
    const Start plain{};
    // Builds a start that differs from the plain one in the frame, the resolutions or the free
    // space; arguments left out keep the defaults.
    auto at = [](FrameArea f, ImageGeometry g = {}, uint32_t free = 0xFFFFFFFF) { return Start{f, g, free}; };
    // With 180000 bytes free, the default 192054 is refused, and shrinking x to 184 pixels gives
    // 54 + 552 x 320 = 176694, which fits. A size equal to the free space is accepted. For the
    // frame at (5000, 9000), an arrow brings one position in, to 6400 - 3200 = 3200, while SHIFT
    // with an arrow trims both lengths, to 1400 and 1240. In the HELP case the Return is eaten by
    // the help page; taken by the frame screen it would end the loop with 0.
    const std::vector<KeyCase> cases = {
        {"ESC at once", plain, {}, -1, def, 4000, 4000, 200, 320, 100, 160},
        {"up: position x grows", plain, {key(KEY_UP)}, -1, {1616, 2560, 3200, 5120}, 4000, 4000, 200, 320, 101, 160},
        {"down", plain, {key(KEY_DOWN)}, -1, {1584, 2560, 3200, 5120}, 4000, 4000, 200, 320, 99, 160},
        {"right: position y grows", plain, {key(KEY_RIGHT)}, -1, {1600, 2576, 3200, 5120}, 4000, 4000, 200, 320, 100, 161},
        {"left", plain, {key(KEY_LEFT)}, -1, {1600, 2544, 3200, 5120}, 4000, 4000, 200, 320, 100, 159},
        {"CTRL: 16 dots", plain, {key(KEY_UP, CTRL)}, -1, {1856, 2560, 3200, 5120}, 4000, 4000, 200, 320, 116, 160},
        {"SHIFT+up: length x", plain, {key(KEY_UP, SHIFT)}, -1, {1600, 2560, 3216, 5120}, 4000, 4000, 201, 320, 100, 160},
        {"SHIFT+right: length y", plain, {key(KEY_RIGHT, SHIFT)}, -1, {1600, 2560, 3200, 5136}, 4000, 4000, 200, 321, 100, 160},
        {"CTRL+SHIFT+down", plain, {key(KEY_DOWN, CTRL | SHIFT)}, -1, {1600, 2560, 2944, 5120}, 4000, 4000, 184, 320, 100, 160},
        {"GRPH+SHIFT moves instead", plain, {key(KEY_UP, GRPH | SHIFT)}, -1, {1616, 2560, 3200, 5120}, 4000, 4000, 200, 320, 101, 160},
        {"CAPS and KANA do not matter", plain, {key(KEY_UP, CAPS | KANA | SHIFT)}, -1, {1600, 2560, 3216, 5120}, 4000, 4000, 201, 320, 100, 160},
        {"position x 0 stays", at({0, 2560, 3200, 5120}), {key(KEY_DOWN), key(KEY_DOWN, CTRL)}, -1, {0, 2560, 3200, 5120}, 4000, 4000, 200, 320, 0, 160},
        {"position y at the bed's end stays", at({1600, 5120, 3200, 5120}), {key(KEY_RIGHT), key(KEY_RIGHT, CTRL)}, -1, {1600, 5120, 3200, 5120}, 4000, 4000, 200, 320, 100, 320},
        {"length 256 stays", at({1600, 2560, 256, 5120}), {key(KEY_DOWN, SHIFT)}, -1, {1600, 2560, 256, 5120}, 4000, 4000, 16, 320, 100, 160},
        {"CTRL size step stops at 256", at({1600, 2560, 400, 5120}), {key(KEY_DOWN, CTRL | SHIFT)}, -1, {1600, 2560, 256, 5120}, 4000, 4000, 16, 320, 100, 160},
        {"length to the bed's edge stays", at({1600, 2560, 4800, 5120}), {key(KEY_UP, SHIFT)}, -1, {1600, 2560, 4800, 5120}, 4000, 4000, 300, 320, 100, 160},
        {"CTRL+ROLL-UP from z 16300 to 16384", at(def, resolutions(63672, 63672)), {key(KEY_ROLLUP, CTRL)}, -1, def, 64000, 64000, 3200, 5120, 1600, 2560},
        {"ROLL-UP one step", at(def, resolutions(63672, 63672)), {key(KEY_ROLLUP)}, -1, def, 63675, 63675, 3183, 5094, 1591, 2547},
        {"ROLL-DOWN at the minimum stays", at(def, resolutions(1000, 1000)), {key(KEY_ROLLDOWN), key(KEY_ROLLDOWN, CTRL)}, -1, def, 1000, 1000, 50, 80, 25, 40},
        {"2:1 up to the limit 8192", at(def, resolutions(4000, 8000)), repeat(key(KEY_ROLLUP, CTRL), 40), -1, def, 32000, 64000, 1600, 5120, 800, 2560},
        {"2:1 down to the limit 256", at(def, resolutions(4000, 8000)), repeat(key(KEY_ROLLDOWN, CTRL), 40), -1, def, 1000, 2000, 50, 160, 25, 80},
        {"2:1 one step keeps the ratio", at(def, resolutions(4000, 8000)), {key(KEY_ROLLUP)}, -1, def, 4003, 8007, 200, 640, 100, 320},
        {"HOME/CLR after zoom, moves and sizing", plain,
         {key(KEY_ROLLUP, CTRL), key(KEY_UP), key(KEY_RIGHT, SHIFT), key(KEY_LEFT, CTRL), key(KEY_HOME)}, -1, def, 4000, 4000, 200, 320, 100, 160},
        {"ROLL-UP after HOME/CLR steps from the entry", plain,
         {key(KEY_ROLLUP, CTRL), key(KEY_ROLLUP, CTRL), key(KEY_HOME), key(KEY_ROLLUP)}, -1, def, 4003, 4003, 200, 320, 100, 160},
        {"Return over capacity is refused", at(def, {}, 0), {key(KEY_RET), key(KEY_UP)}, -1, {1616, 2560, 3200, 5120}, 4000, 4000, 200, 320, 101, 160},
        {"Return over capacity is refused after panel refreshes too", at(def, {}, 0),
         {wait(), wait(), wait(), wait(), key(KEY_RET), key(KEY_UP)}, -1, {1616, 2560, 3200, 5120}, 4000, 4000, 200, 320, 101, 160},
        {"Return confirms", plain, {key(KEY_RET)}, 0, def, 4000, 4000, 200, 320, 100, 160},
        {"Return comes back once the size fits", at(def, {}, 180000),
         {key(KEY_RET), key(KEY_DOWN, CTRL | SHIFT), key(KEY_RET)}, 0, {1600, 2560, 2944, 5120}, 4000, 4000, 184, 320, 100, 160},
        {"a size equal to the free space fits", at(def, {}, 192054),
         {key(KEY_UP, SHIFT), key(KEY_RET), key(KEY_DOWN, SHIFT), key(KEY_RET)}, 0, def, 4000, 4000, 200, 320, 100, 160},
        {"start offsets at x 4000, y 8000", at(def, resolutions(4000, 8000)), {}, -1, def, 4000, 8000, 200, 640, 100, 320},
        {"outside the bed: arrow brings the position in", at({5000, 9000, 3200, 5120}), {key(KEY_UP), key(KEY_RIGHT)}, -1, {3200, 5120, 3200, 5120}, 4000, 4000, 200, 320, 200, 320},
        {"outside the bed: SHIFT+arrow brings the length in", at({5000, 9000, 3200, 5120}), {key(KEY_UP, SHIFT)}, -1, {5000, 9000, 1400, 1240}, 4000, 4000, 87, 77, 312, 562},
        {"keys without a meaning and empty polls", plain, {key(KEY_Q), key(KEY_SPACE), wait(), key(KEY_Q, CTRL)}, -1, def, 4000, 4000, 200, 320, 100, 160},
        {"the key after HELP goes to the help page", plain, {key(KEY_HELP), key(KEY_RET), key(KEY_UP)}, -1, {1616, 2560, 3200, 5120}, 4000, 4000, 200, 320, 101, 160},
    };
    for (const auto& c : cases) {
        FakePc98 fake;
        Outcome o = run_framing(fake, c.keys, c.start);
        EXPECT_EQ(o.result, c.result) << c.name;
        EXPECT_TRUE(fake.keys.empty()) << c.name << ": keys left over";
        // A run left by ESC must have reached the fake's own ESC after the script, while a
        // confirmed run must end before it. This catches a loop that stops early with the right
        // result.
        EXPECT_EQ(fake.keys_used_up, c.result == -1) << c.name;
        EXPECT_EQ(std::tie(o.frame.pos_x, o.frame.pos_y, o.frame.len_x, o.frame.len_y),
                  std::tie(c.frame.pos_x, c.frame.pos_y, c.frame.len_x, c.frame.len_y))
            << c.name;
        EXPECT_EQ(o.geometry.x_res, c.x_res) << c.name;
        EXPECT_EQ(o.geometry.y_res, c.y_res) << c.name;
        EXPECT_EQ(o.geometry.x_res_unit, 0) << c.name;
        EXPECT_EQ(o.geometry.width, c.width) << c.name;
        EXPECT_EQ(o.geometry.height, c.height) << c.name;
        EXPECT_EQ(o.mode.start_x, c.start_x) << c.name;
        EXPECT_EQ(o.mode.start_y, c.start_y) << c.name;
    }
}

// Calls framing_loop directly, so the view that framing_run would prepare is filled in by hand and
// its zoom can be read afterwards.
TEST(Framing, ZoomValueAndItsLimits)
{
    struct Case {
        // The ratio of y to x scaled so that 8000 means equal: 16000 is y twice x, 4000 is y half
        // of x.
        uint32_t y_ratio;
        uint16_t zoom;
        std::vector<FakeKey> keys;
        uint16_t zoom_after;
    };
    // The limits keep both resolutions within 1000 to 64000. At ratio 16000 y reaches 64000 first,
    // so the top is 16384 x 8000 / 16000 = 8192; at 4000 y reaches 1000 first, so the bottom is
    // 512 instead of 256.
    const std::vector<Case> cases = {
        {8000, 1024, {key(KEY_ROLLUP)}, 1025},
        {8000, 1024, repeat(key(KEY_ROLLUP, CTRL), 90), 16384},
        {8000, 1024, repeat(key(KEY_ROLLDOWN, CTRL), 9), 256},
        {16000, 1024, repeat(key(KEY_ROLLUP, CTRL), 90), 8192},
        {4000, 1024, repeat(key(KEY_ROLLDOWN, CTRL), 9), 512}, // y half of x: 8000 x 256 / 4000
        {8000, 1024, {key(KEY_ROLLUP, CTRL), key(KEY_HOME)}, 1024},
    };
    for (const auto& c : cases) {
        FakePc98 fake;
        FakeSeamScope scope(fake);
        fake.keys.assign(c.keys.begin(), c.keys.end());
        FramingView view;
        view.zoom = c.zoom;
        view.y_ratio = c.y_ratio;
        view.free_space = 0xFFFFFFFF;
        // Must agree with the ratio in the view: 16000 gives a y of 8000, and 4000 gives 2000.
        ImageGeometry g = resolutions(4000, 4000 * c.y_ratio / 8000);
        FrameArea f;
        OutputSpec out;
        out.format = FORMAT_BMP;
        EXPECT_EQ(framing_loop(&g, &view, &f, &out), -1);
        EXPECT_EQ(view.zoom, c.zoom_after) << c.y_ratio << " " << c.keys.size();
    }
}

TEST(Framing, FarApartResolutionsKeepTheirRatioWhenZoomed)
{
    // y 64 times x: the ratio needs more than 16 bits; both stay in range and
    // zooming changes neither beyond its limit.
    FakePc98 fake;
    // The ratio is 64 x 8000 = 512000, so the upper limit is 16384 x 8000 / 512000 = 256, the same
    // as the lower one. Zoom has nowhere to go, and both keys must leave 1000 and 64000 alone.
    Outcome o = run_framing(fake, {key(KEY_ROLLUP), key(KEY_ROLLUP, CTRL)},
                            Start{{1600, 2560, 3200, 5120}, resolutions(1000, 64000)});
    EXPECT_EQ(o.geometry.x_res, 1000u);
    EXPECT_EQ(o.geometry.y_res, 64000u);
}

// The figures of one rectangle position (corner and sides).
using RectKey = std::tuple<uint16_t, uint16_t, uint16_t, uint16_t>;

// Each rectangle's patterns XORed together: 0 everywhere means every dash the
// outline inverted has been inverted back.
std::map<RectKey, uint16_t> net_patterns(const std::vector<test::FakeFigure>& figures)
{
    std::map<RectKey, uint16_t> net;
    // Figures are drawn in complement mode, so the same pattern drawn twice at one place cancels
    // out. The key holds corner and sides because an erase at another place or size does not
    // cancel; a new key starts at 0.
    for (const auto& f : figures)
        net[{f.x, f.y, f.d2, f.d}] ^= f.pattern;
    return net;
}

TEST(FramingOutline, DefaultRectangleAndItsAnimation)
{
    // Bit 2 of the BIOS byte sets the draw flag, which must show up in each figure as 0x4003 in
    // place of 0x0003.
    for (uint8_t bios : {0x00, 0x04}) {
        FakePc98 fake;
        fake.bios_054d = bios;
        run_framing(fake, {wait(), wait(), wait()});
        ASSERT_EQ(fake.figures.size(), 4u); // three steps, and the erase on leaving
        // A step draws the old dash pattern XOR the new one, which swaps them in a single figure:
        // 0xF0F0 is on the screen, drawing 0x8888 leaves 0x7878, then 0x4444 leaves 0x3C3C. The
        // erase draws what is left, 0x3C3C.
        const uint16_t patterns[] = {0xF0F0, 0xF0F0 ^ 0x7878, 0x7878 ^ 0x3C3C, 0x3C3C};
        for (std::size_t i = 0; i < 4; ++i) {
            const auto& f = fake.figures[i];
            // Frame y runs to the right and x runs up the screen, 16 units per dot: the left side
            // is 2560 / 16 = 160 and the top is 400 - (1600 + 3200) / 16 = 100. The sides are one
            // less than the 320 x 200 dots.
            EXPECT_EQ(std::tie(f.x, f.y, f.d2, f.d), std::make_tuple(160, 100, 319, 199)) << i;
            EXPECT_EQ(f.pattern, patterns[i]) << i;
            EXPECT_EQ(f.cursor_set, i < 3) << i; // the erase redraws at the last corner
            EXPECT_EQ(f.direction, 0x40);
            EXPECT_EQ(f.dc, bios & 0x04 ? 0x4003 : 0x0003);
            EXPECT_EQ(f.d1, 0xFFFF);
            EXPECT_EQ(f.dm, 199);
        }
        // Complement mode before the first figure.
        ASSERT_FALSE(fake.commands.empty());
        // In any other drawing mode a second figure would not take the first one back.
        EXPECT_EQ(fake.commands.front(), 0x21);
        for (auto [rect, net] : net_patterns(fake.figures))
            EXPECT_EQ(net, 0) << std::get<0>(rect) << "," << std::get<1>(rect);
    }
}

TEST(FramingOutline, MovingErasesAtTheOldPlaceAndDrawsAtTheNew)
{
    FakePc98 fake;
    run_framing(fake, {wait(), wait(), key(KEY_UP), wait(), key(KEY_RIGHT, SHIFT | CTRL), wait(), wait(), key(KEY_HOME), wait()});
    // Fatal, because the checks below index figures 2 and 3.
    ASSERT_GE(fake.figures.size(), 5u);
    // Two steps at the default place, then its erase without a cursor.
    EXPECT_EQ(fake.figures[2].pattern, 0x7878);
    // The erase starts from the corner where the last closed rectangle ended, so it has to come
    // before the cursor is set for the new place.
    EXPECT_FALSE(fake.figures[2].cursor_set);
    EXPECT_EQ(fake.figures[2].y, 100);
    // Up one dot: the corner line goes up by one.
    EXPECT_EQ(std::tie(fake.figures[3].x, fake.figures[3].y), std::make_tuple(160, 99));
    EXPECT_EQ(fake.figures[3].pattern, 0x3C3C); // the animation goes on from where it was
    // After sizing: 16 dots wider to the right.
    bool wider = false;
    // Searches all the figures, as the index of the resized one depends on the steps drawn before
    // it. CTRL+SHIFT+right adds 256 units, so the width is 5376 / 16 = 336 dots and the side 335.
    for (const auto& f : fake.figures)
        wider |= f.d2 == 335 && f.x == 160 && f.y == 99;
    EXPECT_TRUE(wider);
    // Covers the places passed through as well as the last one: an erase left out or done with the
    // wrong pattern leaves a value other than 0.
    for (auto [rect, net] : net_patterns(fake.figures))
        EXPECT_EQ(net, 0) << std::get<0>(rect) << "," << std::get<1>(rect) << " w1 " << std::get<2>(rect);
    // HOME/CLR: the last place is the entry place.
    EXPECT_EQ(std::tie(fake.figures.back().x, fake.figures.back().y, fake.figures.back().d2),
              std::make_tuple(160, 100, 319));
}

TEST(FramingOutline, Rectangle)
{
    struct Case {
        FrameArea frame;
        uint16_t x0, y0, w1, h1;
    };
    for (auto c : std::vector<Case>{{{1600, 2560, 3200, 5120}, 160, 100, 319, 199},
                                    {{0, 0, 6400, 10240}, 0, 0, 639, 399},
                                    {{0, 0, 256, 256}, 0, 384, 15, 15},
                                    {{6144, 9984, 256, 256}, 624, 0, 15, 15}}) {
        FrameOutline o;
        o.place(c.frame);
        EXPECT_EQ(std::make_tuple(o.x0(), o.y0(), o.w1(), o.h1()), std::make_tuple(c.x0, c.y0, c.w1, c.h1));
    }
}

TEST(FramingScreen, ConsoleAndPanelRefreshes)
{
    FakePc98 fake;
    ConsoleCapture capture;
    run_framing(fake, {wait(), wait(), key(KEY_UP), wait(), wait(), wait()});
    const std::string& b = capture.bytes;
    // The two opening sequences are five characters each, which is why the first screen clear is
    // expected at offset 10 below.
    ASSERT_EQ(b.substr(0, 10), "\e[>1h\e[>5h");
    EXPECT_EQ(b.substr(b.size() - 12), "\e[>1l\e[>5l\e*");
    // The whole panel once at the start, at the left.
    EXPECT_EQ(b.find("\e*"), 10u);
    EXPECT_NE(b.find("\e[1;1H"), std::string::npos);
    // After the move, only the start point: 1616 is 2.52 cm.
    std::size_t moved = b.find("\e[6;13H\e[33m 2.52\e[m\e[5;13H\e[33m 4.00\e[m");
    EXPECT_NE(moved, std::string::npos);
    // The search starts at the move, because the full panel drawn at the start has already written
    // the lengths once.
    EXPECT_EQ(b.find("\e[9;13H", moved), std::string::npos) << "lengths redrawn without a change";
    // Leaving: picture dimmed, text shown.
    EXPECT_EQ(fake.shown_level(15), 11);
    EXPECT_TRUE(fake.text_shown);
}

TEST(FramingScreen, OverCapacityShowsRedAndDashes)
{
    FakePc98 fake;
    ConsoleCapture capture;
    run_framing(fake, {wait(), wait(), wait(), key(KEY_DOWN, SHIFT | CTRL), wait(), wait(), wait()},
                Start{{1600, 2560, 3200, 5120}, {}, 180000});
    const std::string& b = capture.bytes;
    std::size_t red = b.find("\e[14;7H\e[31m    192,054\e[m\e[21;1H");
    ASSERT_NE(red, std::string::npos);
    EXPECT_NE(b.find(" ------  ----", red), std::string::npos);
    // Starts from the red text, so the yellow figure has to come after it: the resize takes the
    // size from 192054 to 176694, under the 180000 free.
    std::size_t fits = b.find("\e[14;7H\e[33m    176,694\e[m\e[21;1H", red);
    ASSERT_NE(fits, std::string::npos);
    EXPECT_NE(b.find(host::tx(" [ﾘﾀｰﾝ]  確定"), fits), std::string::npos);
    // Once the size fits, the dashes must not come back.
    EXPECT_EQ(b.find(" ------  ----", fits), std::string::npos);
}

TEST(FramingScreen, InsDelTabSwitches)
{
    FakePc98 fake;
    ConsoleCapture capture;
    // A Q has no meaning to the loop and serves as a probe: the fake notes the screen when a key
    // is fetched, so the Q shows what the key before it did.
    run_framing(fake, {key(KEY_INS), key(KEY_Q), key(KEY_DEL), key(KEY_Q), key(KEY_INS), key(KEY_Q), key(KEY_DEL),
                       key(KEY_Q), key(KEY_DEL), key(KEY_TAB), key(KEY_Q), wait(), key(KEY_TAB), wait(), wait()});
    struct Seen {
        uint8_t level_15;
        bool text;
    };
    // The screen as each key found it, i.e. after the key before.
    const std::vector<Seen> expected = {{15, true}, {11, true}, {11, true}, {11, false}, {11, false}, {15, false},
                                        {15, false}, {15, true}, {15, true}, {15, false}, {15, true}, {15, true}};
    ASSERT_EQ(fake.at_keys.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(fake.at_keys[i].level_15, expected[i].level_15) << "key " << i;
        EXPECT_EQ(fake.at_keys[i].text_shown, expected[i].text) << "key " << i;
    }
    // TAB moves the whole panel to column 62, the second TAB back to column 1.
    std::size_t right = capture.bytes.find("\e[1;62H");
    ASSERT_NE(right, std::string::npos);
    // Offset 10 is the clear made on entry, so a later one before the move to column 62 must
    // belong to the TAB.
    EXPECT_GT(capture.bytes.rfind("\e*", right), 10u); // the text screen cleared first
    EXPECT_NE(capture.bytes.find("\e[22;62H", right), std::string::npos);
    // The whole panel shifts by 61 columns, so the value field at column 13 is now at 74.
    EXPECT_NE(capture.bytes.find("\e[6;74H", right), std::string::npos);
    EXPECT_NE(capture.bytes.find("\e[1;1H", right), std::string::npos);
}

TEST(FramingScreen, HelpPageAndBack)
{
    FakePc98 fake;
    ConsoleCapture capture;
    // INS comes first so that the picture is dimmed before HELP; the return from the page must
    // then restore 11 and not full brightness.
    Outcome o = run_framing(fake, {key(KEY_INS), key(KEY_HELP), key(KEY_ESC), key(KEY_Q)});
    EXPECT_EQ(o.result, -1);
    // Had the ESC reached the frame screen, the loop would have ended with the Q still waiting in
    // the script.
    EXPECT_TRUE(fake.keys_used_up); // the ESC went to the help page
    ASSERT_GE(fake.at_keys.size(), 4u);
    EXPECT_EQ(fake.at_keys[2].level_15, 4);  // help palette while the page waits
    EXPECT_EQ(fake.at_keys[3].level_15, 11); // the caller's dimmed picture after it
    EXPECT_NE(capture.bytes.find("\e[24;1H\e[37m   \e[37m [HELP] "), std::string::npos);
}

} // namespace
} // namespace vantu
