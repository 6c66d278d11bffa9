#include <gtest/gtest.h>

#include "host/host_settings.h"

using namespace vantu::host;

TEST(HostSettings, ScannerSettingForms)
{
    struct Case {
        const char* text;
        bool ok;
        ScannerKind kind;
        const char* picture;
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
    auto f = parse_scanner_setting("sim,stall=100,length=2000");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->stall, 100u);
    EXPECT_EQ(f->length, 2000u);
}

TEST(HostSettings, DisplayAndCharsetWords)
{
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
    setenv("VANTU_SCANNER", "sim", 1);
    setenv("VANTU_DISPLAY", "tv", 1);
    std::string bad;
    EXPECT_FALSE(read_host_settings(bad));
    EXPECT_EQ(bad, "VANTU_DISPLAY");
    setenv("VANTU_DISPLAY", "none", 1);
    setenv("VANTU_CHARSET", "latin1", 1);
    EXPECT_FALSE(read_host_settings(bad));
    EXPECT_EQ(bad, "VANTU_CHARSET");
    unsetenv("VANTU_CHARSET");
    setenv("VANTU_CONSOLE", "bytes", 1);
    EXPECT_FALSE(read_host_settings(bad));
    EXPECT_EQ(bad, "VANTU_CONSOLE");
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
    unsetenv("VANTU_SCANNER");
    unsetenv("VANTU_DISPLAY");
}
