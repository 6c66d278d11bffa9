/*
 * Checks how the words and option lists of the host settings are turned into typed values, and
 * which texts are refused. The parsers return an optional, so a refusal is an empty result and the
 * tests look for a value before reading its fields. The scanner tests run tables of texts through
 * one parser, while the last test goes through environment variables and read_host_settings, which
 * reports the offending variable by name. That last test changes the process environment step by
 * step, so the order of its lines matters.
 */
#include <gtest/gtest.h>

#include "host/host_settings.h"

using namespace vantu::host;

TEST(HostSettings, ScannerSettingForms)
{
    // When ok is false the loop stops at the missing value, so the remaining columns of a refused
    // row are fillers and are not compared.
    struct Case {
        const char* text;
        bool ok;
        ScannerKind kind;
        // The text between "sim:" and the first comma. Plain "sim" leaves it empty, but "sim:"
        // with nothing after the colon is refused.
        const char* picture;
        // 0xD0 unless the text gives io. The number is hexadecimal and needs its closing H in
        // either case: "0d0h" gives 0xD0, while "D0" and "D2H" are refused.
        uint16_t io;
        uint32_t answer;
        bool unplugged;
    } cases[] = {
        {"sim", true, ScannerKind::Sim, "", 0xD0, 1, false},
        {"sim:/a/b.png", true, ScannerKind::Sim, "/a/b.png", 0xD0, 1, false},
        {"sim,io=D4H,answer=5", true, ScannerKind::Sim, "", 0xD4, 5, false},
        {"sim:p.jpg,unplugged", true, ScannerKind::Sim, "p.jpg", 0xD0, 1, true},
        {"none", true, ScannerKind::None, "", 0xD0, 1, false},
        {"port,io=0d0h", true, ScannerKind::Port, "", 0xD0, 1, false},
        {"", false, ScannerKind::Sim, "", 0, 0, false},
        {"simulated", false, ScannerKind::Sim, "", 0, 0, false},
        {"sim:", false, ScannerKind::Sim, "", 0, 0, false},
        {"sim,io=D2H", false, ScannerKind::Sim, "", 0, 0, false},
        {"sim,io=D0", false, ScannerKind::Sim, "", 0, 0, false},
        {"sim,answer=", false, ScannerKind::Sim, "", 0, 0, false},
        {"sim,answer=x", false, ScannerKind::Sim, "", 0, 0, false},
        {"sim,bogus", false, ScannerKind::Sim, "", 0, 0, false},
        {"sim,unplugged=1", false, ScannerKind::Sim, "", 0, 0, false},
        {"SIM", false, ScannerKind::Sim, "", 0, 0, false},
    };
    for (auto& c : cases) {
        auto o = parse_scanner_setting(c.text);
        ASSERT_EQ(o.has_value(), c.ok) << c.text;
        if (!o)
            continue;
        EXPECT_EQ(o->kind, c.kind) << c.text;
        EXPECT_EQ(o->picture, c.picture) << c.text;
        EXPECT_EQ(o->io, c.io) << c.text;
        EXPECT_EQ(o->answer, c.answer) << c.text;
        EXPECT_EQ(o->unplugged, c.unplugged) << c.text;
    }
    // These two options have no column in the table, so they are checked apart from it.
    auto f = parse_scanner_setting("sim,stall=100,length=2000");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->stall, 100u);
    EXPECT_EQ(f->length, 2000u);
}

TEST(HostSettings, SaneScannerForms)
{
    struct Case {
        const char* text;
        bool ok;
        // The device name may hold colons itself and ends at the first comma:
        // "sane:test:1,timeout=5,io=D8H" gives "test:1".
        const char* device;
        uint16_t io;
        // 60 when not given. 86400 is still accepted, but 0 and 86401 are refused.
        uint32_t timeout;
    } cases[] = {
        {"sane", true, "", 0xD0, 60},
        {"sane:test:0", true, "test:0", 0xD0, 60},
        {"sane:genesys:libusb:001:004,io=D4H", true, "genesys:libusb:001:004", 0xD4, 60},
        {"sane:test:1,timeout=5,io=D8H", true, "test:1", 0xD8, 5},
        {"sane,timeout=86400", true, "", 0xD0, 86400},
        {"sane:", false, "", 0, 0},
        {"sane,timeout=0", false, "", 0, 0},
        {"sane,timeout=86401", false, "", 0, 0},
        {"sane,timeout=", false, "", 0, 0},
        {"sane:test:0,unplugged", false, "", 0, 0},
        {"sane:test:0,stall=4", false, "", 0, 0},
        {"saner", false, "", 0, 0},
    };
    for (auto& c : cases) {
        auto o = parse_scanner_setting(c.text);
        ASSERT_EQ(o.has_value(), c.ok) << c.text;
        if (!o)
            continue;
        EXPECT_EQ(o->kind, ScannerKind::Sane) << c.text;
        EXPECT_EQ(o->device, c.device) << c.text;
        EXPECT_EQ(o->io, c.io) << c.text;
        EXPECT_EQ(o->timeout, c.timeout) << c.text;
    }
    // The time-out is taken with the simulated scanner too (it has no use for it).
    auto sim = parse_scanner_setting("sim,timeout=9");
    ASSERT_TRUE(sim);
    EXPECT_EQ(sim->timeout, 9u);
}

TEST(HostSettings, SaneOptionLists)
{
    // The empty item between the two semicolons is skipped, which leaves four options. Each is
    // split at its first equals sign, so "x=a=b" gives the name x and the value "a=b", and
    // "empty=" keeps an empty value.
    auto o = parse_sane_options("source=Flatbed;test-picture=Color pattern;;x=a=b;empty=");
    ASSERT_TRUE(o);
    ASSERT_EQ(o->size(), 4u);
    EXPECT_EQ((*o)[0].name, "source");
    EXPECT_EQ((*o)[0].value, "Flatbed");
    EXPECT_EQ((*o)[1].value, "Color pattern");
    EXPECT_EQ((*o)[2].name, "x");
    EXPECT_EQ((*o)[2].value, "a=b");
    EXPECT_EQ((*o)[3].value, "");
    // An empty text is a valid list without options, not a refusal.
    EXPECT_TRUE(parse_sane_options("")->empty());
    EXPECT_EQ(parse_sane_options("depth=16")->size(), 1u); // the depth is the user's to choose
    // An item needs an equals sign and a name before it. One refused name, such as mode, rejects
    // the whole list even beside a good item.
    for (const char* bad : {"source", "=Flatbed", "source=Flatbed;mode=Gray", "mode=Color", "resolution=300",
                            "x-resolution=1", "y-resolution=1", "tl-x=0", "tl-y=0", "br-x=1", "br-y=1"})
        EXPECT_FALSE(parse_sane_options(bad)) << bad;
}

TEST(HostSettings, DisplayAndCharsetWords)
{
    // An optional equals a plain value only when it holds one, so these lines check acceptance and
    // meaning together.
    EXPECT_EQ(parse_display_setting("window"), DisplayMode::Window);
    EXPECT_EQ(parse_display_setting("terminal"), DisplayMode::Terminal);
    EXPECT_EQ(parse_display_setting("none"), DisplayMode::None);
    EXPECT_FALSE(parse_display_setting("None"));
    EXPECT_FALSE(parse_display_setting(""));
    EXPECT_EQ(parse_charset("utf8"), Charset::Utf8);
    EXPECT_EQ(parse_charset("sjis"), Charset::Sjis);
    EXPECT_FALSE(parse_charset("utf-8"));
    EXPECT_EQ(parse_console_setting("raw"), ConsoleForm::Raw);
    EXPECT_EQ(parse_console_setting("log"), ConsoleForm::Log);
    EXPECT_FALSE(parse_console_setting("RAW"));
    EXPECT_FALSE(parse_console_setting(""));
}

TEST(HostSettings, TheFirstBadVariableIsNamed)
{
    // The final 1 lets setenv replace an existing value, which the later steps rely on when they
    // set the same variable again.
    setenv("VANTU_SCANNER", "sim", 1);
    setenv("VANTU_DISPLAY", "tv", 1);
    std::string bad;
    EXPECT_FALSE(read_host_settings(bad));
    EXPECT_EQ(bad, "VANTU_DISPLAY");
    // The previous variable is put right before the next is spoiled, so the name expected in bad
    // belongs to the one just set.
    setenv("VANTU_DISPLAY", "none", 1);
    setenv("VANTU_CHARSET", "latin1", 1);
    EXPECT_FALSE(read_host_settings(bad));
    EXPECT_EQ(bad, "VANTU_CHARSET");
    unsetenv("VANTU_CHARSET");
    setenv("VANTU_CONSOLE", "bytes", 1);
    EXPECT_FALSE(read_host_settings(bad));
    EXPECT_EQ(bad, "VANTU_CONSOLE");
    // This gives a form even while the variable holds a refused word, falling back to Log.
    EXPECT_EQ(provisional_console_form(), ConsoleForm::Log);
    setenv("VANTU_CONSOLE", "raw", 1);
    EXPECT_EQ(provisional_console_form(), ConsoleForm::Raw);
    auto s = read_host_settings(bad);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->display, DisplayMode::None);
    EXPECT_EQ(s->console, ConsoleForm::Raw);
    unsetenv("VANTU_CONSOLE");
    s = read_host_settings(bad);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->console, ConsoleForm::Log);
    // The environment is shared by the whole process, so values left here would reach tests that
    // run later.
    unsetenv("VANTU_SCANNER");
    unsetenv("VANTU_DISPLAY");
}
