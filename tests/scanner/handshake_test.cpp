// Port traffic of the handshake: attach, bytes, words, replies, cancel and
// release, and what happens when the scanner stops answering.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/scripted_ports.h"
#include "host/exit.h"
#include "src/scanner/data_block.h"
#include "src/scanner/handshake.h"

namespace vantu {
namespace {

using testing::in16;
using testing::in8;
using testing::out8;
using testing::PortAccess;
using testing::ScriptedPorts;

constexpr uint16_t ST = 0xD0; // status/control port
constexpr uint16_t DA = 0xD2; // data port

class Handshake : public ::testing::Test {
protected:
    void SetUp() override { scn_set_ports(ST, DA); }
    void TearDown() override
    {
        // Leave the link idle for the next test (a bounded release at worst).
        if (scn_attached())
            scn_release();
        scn_set_ports(ST, DA);
    }
    ScriptedPorts ports;
};

TEST_F(Handshake, AttachWithoutCardReadsOnceAndWritesNothing)
{
    ports.status_script = {0xFF};
    EXPECT_EQ(scn_attach(), SCN_ATTACH_NO_CARD);
    EXPECT_EQ(ports.log, (std::vector<PortAccess>{in8(ST, 0xFF)}));
    EXPECT_EQ(ports.vsyncs, 0u);
    EXPECT_FALSE(scn_attached());
}

TEST_F(Handshake, AttachAnsweredAtOnceInTheExactOrder)
{
    ports.status_script = {0x00, 0x00, 0x40};
    ports.bytes = {0x11, 0x22};
    EXPECT_EQ(scn_attach(), SCN_ATTACH_OK);
    EXPECT_EQ(ports.log, (std::vector<PortAccess>{in8(ST, 0x00), out8(ST, 0x80), in8(DA, 0x11), in8(ST, 0x00),
                                                  out8(DA, 0x00), out8(ST, 0x81), in8(ST, 0x40), in8(DA, 0x22)}));
    EXPECT_EQ(ports.vsyncs, 1u);
    EXPECT_TRUE(scn_attached());
}

// The retrace wait comes before each test: the answer seen at the k-th test
// ends the attach after k waits; none within 600 gives up.
TEST_F(Handshake, AttachWaitsAtMost600Retraces)
{
    struct Case {
        int answer_at;   // status test that first shows 0x40 (0: never)
        int16_t result;  // what the attach returns
    };
    for (Case c : {Case{2, SCN_ATTACH_OK}, Case{600, SCN_ATTACH_OK}, Case{0, SCN_ATTACH_NO_ANSWER}}) {
        SCOPED_TRACE(c.answer_at);
        ScriptedPorts p;
        scn_set_ports(ST, DA);
        p.status_script = {0x00, 0x00};
        for (int k = 1; k <= 600; ++k)
            p.status_script.push_back(k == c.answer_at ? 0x40 : 0x00);
        EXPECT_EQ(scn_attach(), c.result);

        const std::size_t tests = c.answer_at == 0 ? 600 : static_cast<std::size_t>(c.answer_at);
        EXPECT_EQ(p.vsyncs, tests);
        EXPECT_EQ(p.count(PortAccess::In8, ST), 2 + tests);
        if (c.result == SCN_ATTACH_NO_ANSWER) {
            EXPECT_EQ(p.log.back(), out8(ST, 0x00));
            EXPECT_EQ(p.written_to(ST), (std::vector<uint8_t>{0x80, 0x81, 0x00}));
            EXPECT_FALSE(scn_attached());
        } else {
            EXPECT_EQ(p.log.back(), in8(DA, 0x00));
            EXPECT_TRUE(scn_attached());
            scn_release();
        }
    }
}

TEST_F(Handshake, SendWordLowByteFirstEachMarkedReady)
{
    scn_send_word(0x1234);
    EXPECT_EQ(ports.log, (std::vector<PortAccess>{in8(ST, 0), out8(DA, 0x34), out8(ST, 0x81), in8(ST, 0),
                                                  out8(DA, 0x12), out8(ST, 0x81)}));
}

TEST_F(Handshake, SendWaitsWhileBusy)
{
    ports.status_script = {0x01, 0xC1, 0x01, 0xFE};
    scn_send_command(0x52);
    EXPECT_EQ(ports.written_to(DA), (std::vector<uint8_t>{0x1B, 0x52}));
    // Four reads before the ESC (the last one clear), one before the letter.
    EXPECT_EQ(ports.log.at(4), out8(DA, 0x1B));
    EXPECT_EQ(ports.count(PortAccess::In8, ST), 5u);
}

TEST_F(Handshake, PortsAtD4)
{
    ScriptedPorts p(0xD4);
    scn_set_ports(0xD4, 0xD6);
    p.status_script = {0x00, 0x80};
    p.words = {0xBEEF};
    scn_send_byte(0x1AB); // only the low byte goes out
    EXPECT_EQ(scn_read_word(), 0xBEEF);
    EXPECT_EQ(p.log, (std::vector<PortAccess>{in8(0xD4, 0x00), out8(0xD6, 0xAB), out8(0xD4, 0x81), in8(0xD4, 0x80),
                                              in16(0xD6, 0xBEEF)}));
}

TEST_F(Handshake, ReadReplyAndWordWaitForTheirOwnBits)
{
    ports.status_script = {0x80, 0x01, 0x40, 0x40, 0x01, 0x80};
    ports.bytes = {0x5A};
    ports.words = {0x0102};
    EXPECT_EQ(scn_read_reply(), 0x5A);
    EXPECT_EQ(scn_read_word(), 0x0102);
    EXPECT_EQ(ports.log, (std::vector<PortAccess>{in8(ST, 0x80), in8(ST, 0x01), in8(ST, 0x40), in8(DA, 0x5A),
                                                  in8(ST, 0x40), in8(ST, 0x01), in8(ST, 0x80), in16(DA, 0x0102)}));
}

TEST_F(Handshake, CancelSendsCanAndConsumesOneReply)
{
    ports.status_script = {0x00, 0x00, 0x40};
    ports.bytes = {0x99};
    scn_cancel();
    EXPECT_EQ(ports.log, (std::vector<PortAccess>{in8(ST, 0x00), out8(DA, 0x18), out8(ST, 0x81), in8(ST, 0x00),
                                                  in8(ST, 0x40), in8(DA, 0x99)}));
}

TEST_F(Handshake, ReleaseWithoutAttachInTheExactOrder)
{
    ports.status_script = {0x01, 0x40};
    EXPECT_EQ(scn_release(), 0);
    EXPECT_EQ(ports.log, (std::vector<PortAccess>{out8(DA, 0x00), out8(ST, 0x81), in8(ST, 0x01), in8(ST, 0x40),
                                                  in8(DA, 0), in8(DA, 0), out8(ST, 0x00)}));
    EXPECT_FALSE(scn_timed_out());
}

// Each wait of an exchange gives up after 600 retraces of status reads only;
// then nothing touches a port until the release or a new scn_set_ports().
TEST_F(Handshake, WaitsRunOutAndLaterOperationsStayOffThePorts)
{
    struct Case {
        const char* what;
        uint8_t status; // what the status port shows for ever
        void (*op)();
    };
    const Case cases[] = {
        {"send", 0x01, [] { scn_send_byte(0x42); }},
        {"reply", 0x81, [] { scn_read_reply(); }},
        {"word", 0x41, [] { scn_read_word(); }},
        {"acknowledgement", 0xC1,
         [] {
             BlockStatus s;
             s.block_count = 1;
             uint8_t line[SCANNER_LINE_BYTES];
             EXPECT_EQ(scn_read_block(8, &s, line), 0);
             EXPECT_EQ(s.block_count, 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedPorts p;
        scn_set_ports(ST, DA);
        p.status_default = c.status;
        c.op();
        EXPECT_TRUE(scn_timed_out());
        const std::size_t reads = p.log.size();
        EXPECT_EQ(p.count(PortAccess::In8, ST), reads) << "only status reads";
        EXPECT_GE(p.retrace_count(), SCN_WAIT_RETRACES);
        EXPECT_LE(p.retrace_count(), SCN_WAIT_RETRACES + 1);

        scn_send_byte(0x55);
        scn_send_word(0x1234);
        scn_send_command('G');
        scn_cancel();
        EXPECT_EQ(scn_read_reply(), 0);
        EXPECT_EQ(scn_read_word(), 0);
        EXPECT_EQ(scn_attach(), SCN_ATTACH_NO_ANSWER);
        BlockStatus s;
        uint8_t line[SCANNER_LINE_BYTES];
        EXPECT_EQ(scn_read_block(8, &s, line), 0);
        EXPECT_EQ(s.block_count, 0);
        EXPECT_EQ(p.log.size(), reads) << "no port access after the time-out";
        EXPECT_TRUE(scn_timed_out());

        scn_set_ports(ST, DA);
        EXPECT_FALSE(scn_timed_out());
    }
}

TEST_F(Handshake, ReleaseAfterATimeOutTriesOnceAndTellsTheOutcome)
{
    // The scanner answers the release: the flag is cleared.
    ports.status_default = 0x01;
    scn_send_byte(0x42);
    ASSERT_TRUE(scn_timed_out());
    ports.log.clear();
    ports.status_default = 0x40;
    scn_release();
    EXPECT_FALSE(scn_timed_out());
    EXPECT_EQ(ports.log, (std::vector<PortAccess>{out8(DA, 0x00), out8(ST, 0x81), in8(ST, 0x40), in8(DA, 0),
                                                  in8(DA, 0), out8(ST, 0x00)}));

    // It does not: a bounded wait, control back to 0x00, and the flag set again.
    ports.log.clear();
    ports.status_default = 0x00;
    scn_release();
    EXPECT_TRUE(scn_timed_out());
    EXPECT_EQ(ports.log.front(), out8(DA, 0x00));
    EXPECT_EQ(ports.log.back(), out8(ST, 0x00));
    EXPECT_EQ(ports.count(PortAccess::In8, DA), 0u);
    EXPECT_EQ(ports.log.size(), 3 + ports.count(PortAccess::In8, ST));
}

// Any way out of the program releases an attached scanner: the host cleanup
// runs before the later stages, which see the release traffic.
TEST(HandshakeCleanup, ExitReleasesAnAttachedScannerOnce)
{
    struct Case {
        const char* name;
        bool release_first;        // the program released before its exit
        const char* stderr_text;   // what the later cleanup reports
    };
    for (Case c : {Case{"attached", false, "releases=1 attached=0"}, Case{"released", true, "releases=1 attached=0"}}) {
        SCOPED_TRACE(c.name);
        auto run = [&c] {
            ScriptedPorts p;
            scn_set_ports(ST, DA);
            p.status_script = {0x00, 0x00, 0x40};
            p.status_default = 0x40;
            if (scn_attach() != SCN_ATTACH_OK)
                std::_Exit(1);
            if (c.release_first)
                scn_release();
            host::add_cleanup(host::CleanupStage::Files, [&p] {
                std::size_t releases = 0;
                const auto data = p.written_to(DA);
                for (std::size_t k = 1; k < data.size(); ++k)
                    releases += data[k] == 0x00;
                std::fprintf(stderr, "releases=%zu attached=%d\n", releases, scn_attached() ? 1 : 0);
            });
            host::exit_program(3);
        };
        EXPECT_EXIT(run(), ::testing::ExitedWithCode(3), c.stderr_text);
    }
}

} // namespace
} // namespace vantu
