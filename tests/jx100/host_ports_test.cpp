// The real card's ports against the ranges the host's drivers have claimed
// (/proc/ioports): a card range that overlaps one is refused before any port
// is asked for. The whole-program run goes under strace, which fails every
// ioperm and iopl call, so that no port is touched even by a program that
// would ask.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "common/background_program.h"
#include "common/headless_scan.h"
#include "jx100/host_ports.h"

namespace vantu::jx100 {
namespace {

const char* const IOPORTS = "0000-0cf7 : PCI Bus 0000:00\n"
                            "  0000-001f : dma1\n"
                            "  00a0-00a1 : pic2\n"
                            "  00c0-00df : dma2\n"
                            "  00f0-00ff : fpu\n"
                            "0cf8-0cff : PCI conf1\n"
                            "0d00-ffff : PCI Bus 0000:00\n";

TEST(HostPorts, ACardRangeOverlappingADriversClaimIsFound)
{
    struct Case {
        uint16_t first;
        const char* owner; // the claim found; "" none
    };
    for (Case c : {Case{0xD0, "dma2"}, Case{0xBE, "dma2"}, Case{0xDF, "dma2"}, Case{0xE0, ""}, Case{0xA2, ""},
                   Case{0x0CF6, "PCI conf1"}, Case{0x0D40, ""}}) {
        SCOPED_TRACE(c.first);
        auto claim = overlapping_claim(IOPORTS, c.first, static_cast<uint16_t>(c.first + 3));
        EXPECT_EQ(claim ? claim->owner : "", c.owner);
    }
    // Read without the right to see them, every range is 0000-0000.
    EXPECT_FALSE(overlapping_claim("0000-0000 : PCI Bus 0000:00\n  0000-0000 : dma2\n", 0xD0, 0xD3));
    EXPECT_EQ(port_range_text(0xC0, 0xDF), "00c0-00df");
}

TEST(HostPorts, ClaimedPortsAreRefusedBeforeAnyPortIsAskedFor)
{
    std::ifstream list("/proc/ioports");
    const std::string ioports((std::istreambuf_iterator<char>(list)), std::istreambuf_iterator<char>());
    const auto claim = overlapping_claim(ioports, 0xD0, 0xD3);
    if (!claim)
        GTEST_SKIP() << "/proc/ioports shows no claim over 00d0-00d3 here (it shows the addresses to root only)";
    if (!testing::have_tool("strace"))
        GTEST_SKIP() << "no strace";
    testing::ScanRunDir d;
    const std::string trace = d / "trace";
    testing::ProgramRun run = d.run({"-sb", "-ps-", d.output_word()}, "RET");
    run.env["VANTU_SCANNER"] = "port";
    // The run's environment and words, through strace, which fails every ioperm and iopl.
    std::string command = "cd " + testing::shell_quote(run.cwd) + " && strace -f -qq -o " + testing::shell_quote(trace) +
                          " -e trace=ioperm,iopl -e inject=ioperm,iopl:error=EPERM env -i " +
                          testing::shell_quote(std::string("PATH=") + std::getenv("PATH")) + " VANTU_CONSOLE=raw";
    for (const auto& [k, v] : run.env)
        command += " " + testing::shell_quote(k + "=" + v);
    command += " " + testing::shell_quote(VANTU_BINARY);
    for (const auto& a : run.args)
        command += " " + testing::shell_quote(a);
    const testing::CommandResult r = testing::run_command(command + " 2>&1");
    const std::string range = testing::file_bytes(trace);
    EXPECT_EQ(r.status, 255) << r.output;
    EXPECT_NE(r.output.find("[Vantu]: I/Oポート 00d0-00d3 は他の装置が使用しています.\r\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("vantu: ports " + port_range_text(claim->first, claim->last) + " are " + claim->owner +
                            " (/proc/ioports)\n"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(range.find("ioperm("), std::string::npos) << "ports asked for:\n" << range;
    EXPECT_EQ(range.find("iopl("), std::string::npos) << range;
}

} // namespace
} // namespace vantu::jx100
