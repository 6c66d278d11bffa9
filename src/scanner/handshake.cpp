// The byte-level handshake with the scanner: attach, bytes, words, replies,
// cancel and release, every wait bounded by the machine's retrace count.
#include "src/scanner/handshake.h"

#include "host/exit.h"
#include "machine/seam.h"
#include "src/pc98/gdc.h"

namespace vantu {

namespace {

constexpr uint8_t RELEASE_BYTE = 0x00; // data: attach request, and release
constexpr int NO_CLEANUP = 0;          // no host cleanup registered

// The state of the link between operations.
struct Link {
    machine::IoPort status{0x00D0}; // status (read) / control (write) port
    machine::IoPort data{0x00D2};   // data port
    bool timed_out = false;         // a wait inside an exchange ran out
    bool attaching = false;         // an attach has begun and has not been answered
    bool attached = false;          // between a successful attach and the release
    int cleanup = NO_CLEANUP;       // host cleanup that releases the scanner on the way out
};

Link g_link;

// What a wait waits for.
enum class Awaited { BitClear, BitSet };

// Reads the status port until `bit` is as awaited. Gives up -- and marks the
// link as timed out -- when SCN_WAIT_RETRACES retraces have begun since its
// first read that did not find the bit as awaited; returns whether the bit came.
bool wait_status(uint8_t bit, Awaited awaited)
{
    const auto came = [&] { return ((g_link.status.in<uint8_t>() & bit) != 0) == (awaited == Awaited::BitSet); };
    // Most waits end at the first look, which needs no clock: the limit counts
    // from the first look that finds the bit not yet as awaited.
    if (came())
        return true;
    const uint64_t start = machine::seam().retrace_count();
    for (;;) {
        if (came())
            return true;
        if (machine::seam().retrace_count() - start >= SCN_WAIT_RETRACES) {
            g_link.timed_out = true;
            return false;
        }
    }
}

void ready_byte(uint8_t b)
{
    g_link.data.out<uint8_t>(b);
    g_link.status.out<uint8_t>(SCN_CTRL_READY);
}

void forget_cleanup()
{
    if (g_link.cleanup != NO_CLEANUP)
        host::remove_cleanup(g_link.cleanup);
    g_link.cleanup = NO_CLEANUP;
}

// The way out of a run leaves no scanner attached, at any moment: an attach
// that was not answered yet is given up, an attached scanner (also one whose
// release was under way) released.
void keep_cleanup()
{
    if (g_link.cleanup == NO_CLEANUP)
        g_link.cleanup = host::add_cleanup(host::CleanupStage::Scanner, [] {
            if (g_link.attached)
                scn_release();
            else if (g_link.attaching)
                g_link.status.out<uint8_t>(SCN_CTRL_IDLE);
            g_link.attaching = false;
        });
}

} // namespace

void scn_set_ports(uint16_t status_port, uint16_t data_port)
{
    g_link.status = machine::IoPort{status_port};
    g_link.data = machine::IoPort{data_port};
    g_link.timed_out = false;
}

void scn_send_byte(uint16_t b)
{
    if (g_link.timed_out || !wait_status(SCN_BUSY, Awaited::BitClear))
        return;
    ready_byte(static_cast<uint8_t>(b & 0xFF));
}

void scn_send_word(uint16_t v)
{
    scn_send_byte(v & 0xFF);
    scn_send_byte(v >> 8);
}

void scn_send_command(uint8_t letter)
{
    scn_send_byte(SCN_ESC);
    scn_send_byte(letter);
}

uint16_t scn_read_reply()
{
    if (g_link.timed_out || !wait_status(SCN_REPLY, Awaited::BitSet))
        return 0;
    return g_link.data.in<uint8_t>();
}

uint16_t scn_read_word()
{
    if (g_link.timed_out || !wait_status(SCN_WORD, Awaited::BitSet))
        return 0;
    return g_link.data.in<uint16_t>();
}

void scn_cancel()
{
    scn_send_byte(SCN_CANCEL);
    scn_read_reply();
}

int16_t scn_attach()
{
    if (g_link.timed_out)
        return SCN_ATTACH_NO_ANSWER;
    if (g_link.status.in<uint8_t>() == SCN_NO_CARD)
        return SCN_ATTACH_NO_CARD;
    g_link.attaching = true;
    keep_cleanup();
    g_link.status.out<uint8_t>(SCN_CTRL_ATTACH);
    (void)g_link.data.in<uint8_t>();
    (void)g_link.status.in<uint8_t>();
    ready_byte(RELEASE_BYTE);
    for (uint32_t i = 0; i < SCN_WAIT_RETRACES; ++i) {
        gdc_wait_vsync();
        if ((g_link.status.in<uint8_t>() & SCN_REPLY) != 0) {
            (void)g_link.data.in<uint8_t>();
            // No port access since the reply was taken: no way out in between.
            g_link.attached = true;
            g_link.attaching = false;
            return SCN_ATTACH_OK;
        }
    }
    g_link.status.out<uint8_t>(SCN_CTRL_IDLE);
    g_link.attaching = false;
    forget_cleanup();
    return SCN_ATTACH_NO_ANSWER;
}

int16_t scn_release()
{
    g_link.timed_out = false;
    // The cleanup stays until the release is done: a way out in the middle
    // of it releases again.
    ready_byte(RELEASE_BYTE);
    if (wait_status(SCN_REPLY, Awaited::BitSet)) {
        (void)g_link.data.in<uint8_t>(); // the reply
        (void)g_link.data.in<uint8_t>(); // and the read after it
    }
    g_link.status.out<uint8_t>(SCN_CTRL_IDLE);
    g_link.attached = false;
    g_link.attaching = false;
    forget_cleanup();
    return 0;
}

bool scn_timed_out() { return g_link.timed_out; }

bool scn_attached() { return g_link.attached; }

} // namespace vantu
