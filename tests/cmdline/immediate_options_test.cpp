// The options that act at once on the command line: "off", "hio", "h", "?"
// and "#", over a small stand-in for the machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "common/console_capture.h"
#include "host/charset.h"
#include "machine/seam.h"
#include "src/cmdline/option_parser.h"

using namespace vantu;

namespace {

// A machine whose scanner card answers every status read with one value;
// each access is one tick, a hundred ticks one retrace.
class StubMachine final : public machine::Seam {
public:
    uint8_t status = 0x40;              // what the card's status port reads (0x40: reply waiting)
    uint64_t ticks = 0;                 // port accesses and BIOS calls so far
    std::set<uint16_t> ports_used;      // every port read or written
    std::vector<uint16_t> bios_calls;   // AH of every INT 18h call

    uint8_t in8(uint16_t port) override
    {
        ++ticks;
        ports_used.insert(port);
        if (port == 0xA0)
            return ticks % 100 >= 90 ? 0x24 : 0x04; // GDC: FIFO empty, retrace at the end of a frame
        return port % 4 == 0 ? status : 0x00;
    }
    uint16_t in16(uint16_t port) override
    {
        ++ticks;
        ports_used.insert(port);
        return 0;
    }
    void out8(uint16_t port, uint8_t) override
    {
        ++ticks;
        ports_used.insert(port);
    }
    void int18(machine::BiosRegs& regs) override
    {
        ++ticks;
        bios_calls.push_back(regs.ax >> 8);
    }
    uint8_t* plane(unsigned) override { return m_plane; }
    uint8_t* text_codes() override { return m_text; }
    uint8_t* text_attributes() override { return m_text; }
    uint8_t bios_byte(uint32_t) override { return 0; }
    uint64_t retrace_count() override { return ticks / 100; }

private:
    uint8_t m_plane[machine::plane_bytes] = {}; // one plane serves all four
    uint8_t m_text[machine::text_bytes] = {};   // codes and attributes alike
};

struct Outcome {
    int16_t result;      // what parse_options returned
    std::string console; // the console stream
    std::string out;     // the standard output
};

class ImmediateOptions : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_option_parser();
        host::set_console_charset(host::Charset::Utf8);
        machine::install_seam(&m_machine);
    }
    void TearDown() override { machine::install_seam(nullptr); }

    Outcome parse(const std::string& line)
    {
        test::ConsoleCapture cap;
        ::testing::internal::CaptureStdout();
        int16_t r = parse_options(m_settings, PARSE_COMMAND_LINE, line);
        std::string out = ::testing::internal::GetCapturedStdout();
        return {r, cap.bytes, out};
    }

    StubMachine m_machine;   // behind the seam
    ScanSettings m_settings; // what the parser changes
};

std::size_t line_count(const std::string& out) { return static_cast<std::size_t>(std::count(out.begin(), out.end(), '\n')); }

} // namespace

TEST_F(ImmediateOptions, OffReturnsTheCarriageThroughThePortsSetSoFar)
{
    Outcome o = parse("-ioD4H -off -sb ");
    EXPECT_EQ(o.result, PARSE_DONE);
    EXPECT_EQ(o.console, "[Vantu]: スキャナを初期位置に戻しました.\r\n");
    EXPECT_EQ(o.out, "");
    // Only the card at D4H was spoken to (and the display controller for the time).
    m_machine.ports_used.erase(0xA0);
    m_machine.ports_used.erase(0xA2);
    EXPECT_FALSE(m_machine.ports_used.empty());
    for (uint16_t p : m_machine.ports_used)
        EXPECT_TRUE(p == 0xD4 || p == 0xD6) << std::hex << p;
    // The parse ended there: the later word did nothing.
    EXPECT_EQ(m_settings.output.format, 0);
}

TEST_F(ImmediateOptions, OffWithAScannerThatDoesNotAnswer)
{
    m_machine.status = 0x01; // busy, never a reply
    Outcome o = parse("-off ");
    EXPECT_EQ(o.result, PARSE_DONE);
    EXPECT_EQ(o.console, "[Vantu]: スキャナが応答しません.\r\n");
}

TEST_F(ImmediateOptions, HelpShowsTheUsage)
{
    for (const char* line : {"-h ", "-? ", "-help "}) {
        Outcome o = parse(line);
        EXPECT_EQ(o.result, PARSE_DONE) << line;
        EXPECT_EQ(line_count(o.out), 22u) << line;
        EXPECT_EQ(o.console, "") << line;
    }
}

TEST_F(ImmediateOptions, SwitchDiagram)
{
    struct Case {
        const char* line;
        int16_t result;
        std::size_t lines;   // of the diagram on the standard output
        std::string console;
    } cases[] = {
        {"-hioD0H ", PARSE_DONE, 5, ""},
        {"-hio ", PARSE_DONE, 5, ""}, // no value: address 0
        {"-hioD2H ", PARSE_DONE, 0, "[Vantu]: 指定したI/Oアドレスは設定できません.\r\n"},
        {"-hio100H ", PARSE_DONE, 0, "[Vantu]: 指定したI/Oアドレスは設定できません.\r\n"},
        // A malformed address shows no diagram for a value it does not mean.
        {"-hioC0 ", -1, 0, "[Vantu]: -hioC0 は無効なオプションです."},
        {"-hio000C0H ", -1, 0, "[Vantu]: -hio000C0H は数値が異常です."},
    };
    for (const Case& c : cases) {
        Outcome o = parse(c.line);
        EXPECT_EQ(o.result, c.result) << c.line;
        EXPECT_EQ(line_count(o.out), c.lines) << c.line;
        EXPECT_EQ(o.console, c.console) << c.line;
    }
}

TEST_F(ImmediateOptions, VersionEndsTheProgramWith254)
{
    EXPECT_EXIT(parse("-# "), ::testing::ExitedWithCode(254), "");
}
