// What attach_scanner() puts on the bus for each VANTU_SCANNER value, and how
// it fails.
#include <gtest/gtest.h>

#include "common/bed_pictures.h"
#include "common/run_program.h"
#include "host/host_settings.h"
#include "jx100/scanner_model.h"

namespace vantu::jx100 {
namespace {

struct Attached {
    explicit Attached(const std::string& setting)
    {
        auto options = host::parse_scanner_setting(setting);
        EXPECT_TRUE(options) << setting;
        if (options)
            device = attach_scanner(*options, bus, clock, error, kind);
    }
    machine::PortBus bus;
    machine::RetraceClock clock{machine::RetraceClock::Mode::Simulated};
    std::string error;
    AttachError kind = AttachError::None;
    std::unique_ptr<ScannerDevice> device;
};

TEST(AttachScanner, WhatStandsOnTheBus)
{
    struct Case {
        const char* setting;
        uint16_t card;       // status port of the card, 0 for none
        uint8_t status;      // what it reads there
        bool model;          // a scanner model behind the card
    };
    for (Case c : {Case{"sim", 0xD0, 0x00, true}, Case{"sim,io=D4H", 0xD4, 0x00, true},
                   Case{"sim,unplugged", 0xD0, 0x00, false}, Case{"none", 0, 0, false}}) {
        SCOPED_TRACE(c.setting);
        Attached a(c.setting);
        ASSERT_TRUE(a.device);
        EXPECT_EQ(a.kind, AttachError::None);
        EXPECT_EQ(a.device->model() != nullptr, c.model);
        for (uint16_t port = 0xCC; port < 0xDC; ++port) {
            const bool on_card = c.card != 0 && port >= c.card && port < c.card + 4;
            if (!on_card) {
                EXPECT_EQ(a.bus.in8(port), 0xFF) << port;
            }
        }
        if (c.card != 0) {
            EXPECT_EQ(a.bus.in8(c.card), c.status);
            EXPECT_EQ(a.bus.in8(c.card + 1), 0xFF) << "no register";
        }
        a.device.reset();
        EXPECT_EQ(a.bus.in8(0xD0), 0xFF) << "ports given back";
    }
}

TEST(AttachScanner, UnreadablePictureGivesItsPath)
{
    testing::TempDir dir;
    const std::string path = dir / "no such.png";
    Attached a("sim:" + path + ",answer=3");
    EXPECT_FALSE(a.device);
    EXPECT_EQ(a.kind, AttachError::Picture);
    EXPECT_EQ(a.error, path);
    EXPECT_EQ(a.bus.in8(0xD0), 0xFF) << "nothing claimed";

    auto options = host::parse_scanner_setting("sim:" + path);
    machine::PortBus bus;
    machine::RetraceClock clock(machine::RetraceClock::Mode::Simulated);
    std::string error;
    EXPECT_FALSE(attach_scanner(*options, bus, clock, error));
    EXPECT_EQ(error, path);
}

TEST(AttachScanner, PictureFileOnTheBed)
{
    testing::TempDir dir;
    const BedPicture picture = testing::noise_picture(5, 8, 1);
    testing::write_ppm(dir / "p.ppm", picture);
    Attached a("sim:" + (dir / "p.ppm"));
    ASSERT_TRUE(a.device);
    ASSERT_TRUE(a.device->model());
}

// Without the right to the host's ports the result says so; ports a driver of
// the host has claimed are refused before they are asked for; with the right
// (a privileged x86 host) the card is there and nothing is touched here.
TEST(AttachScanner, HostPorts)
{
    Attached a("port");
    if (a.device) {
        EXPECT_EQ(a.kind, AttachError::None);
        EXPECT_EQ(a.device->model(), nullptr);
        return;
    }
    EXPECT_TRUE(a.kind == AttachError::PortPermission || a.kind == AttachError::PortsClaimed);
    if (a.kind == AttachError::PortsClaimed)
        EXPECT_EQ(a.error, "00d0-00d3");
    EXPECT_FALSE(a.error.empty());
    EXPECT_EQ(a.bus.in8(0xD0), 0xFF);
}

} // namespace
} // namespace vantu::jx100
