// The JX-100 scanner and its interface card, as a device on the port bus.
//
// ScannerModel is the scanner behind the card: it speaks the device side of the
// wire protocol. Its states:
//   idle      -- after power-on and after a release; a byte 0x00 is a release;
//   attaching -- from control 0x80; the byte 0x00 that follows is answered with
//                one reply byte once `answer` retraces of the machine's clock
//                have begun; reading it makes the scanner ready. Control 0x00
//                before that gives up (idle);
//   ready     -- ESC commands: R (x R, y R, 2 bytes each), H (x H, y H, 1 byte
//                each), A (x start, y start, x count, y count, 2 bytes each),
//                D (depth), C (colour), L (brightness), Z (z mode), B (flag byte),
//                G (go, no parameter); no command is answered. Unknown letters
//                are ignored;
//   scanning  -- data blocks of one line each, green, red and blue passes for
//                colour (one grey pass otherwise), each pass a sweep of y count
//                lines from y start (at least one), its last block with 0x20 in
//                the header. Every block but the first of a pass waits for the
//                acknowledgement 0x06;
//   done      -- after the last block of the last pass, and after a cancel.
// In any state after ESC G the byte 0x18 drops whatever is pending, answers one
// reply byte and waits for the release. The release (the byte 0x00 where no
// command parameter is due) answers one reply byte in any state, brings the
// carriage home and returns to idle. A new control 0x80 starts a new attach from
// any state. Reply bytes are 0x00.
//
// Status bits: 0x01 never set while the scanner answers (it can always take a
// byte, also while a block word is pending); 0x40 a reply byte or the block's
// trailing byte is waiting; 0x80 a block word is waiting.
//
// A line has T = R x H / 25 dots of the x step (the whole bed width; x start and
// x count are taken but do not change it), and the bed has 8 T / 5 lines of the
// y step (T kept within 1..32767). Each dot's value goes through brightness,
// tone curve and depth (dot_pipeline.h); one-channel scans send the grey of the
// dot. Dots beyond the line's end in the last packed byte, and lines beyond the
// bed, are white.
//
// Faults: `stall` -- once that many words have been read in a scan the scanner
// stops answering for good (status 0x01 only, bytes ignored, nothing more
// read); `length` -- every block announces that length and sends exactly that
// many bytes (length >> 1 words, the trailing byte at depth 1 when odd).
// A bed that cannot be read (a real scanner's fault) makes the scanner stop
// answering for good, as the stall fault does.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/host_settings.h"
#include "jx100/bed_picture.h"
#include "jx100/bed_sampler.h"
#include "jx100/bed_source.h"
#include "jx100/block_packing.h"
#include "jx100/colour_spool.h"
#include "jx100/dot_pipeline.h"
#include "machine/port_bus.h"
#include "machine/retrace_clock.h"

namespace vantu::jx100 {

// Status bits of the card.
inline constexpr uint8_t STATUS_BUSY = 0x01;  // the scanner cannot take a byte
inline constexpr uint8_t STATUS_REPLY = 0x40; // a reply byte (or trailing byte) is waiting
inline constexpr uint8_t STATUS_WORD = 0x80;  // a data word is waiting

// Bytes the scanner understands outside a command.
inline constexpr uint8_t BYTE_RELEASE = 0x00; // attach request while attaching; release otherwise
inline constexpr uint8_t BYTE_ACK = 0x06;     // send the next block
inline constexpr uint8_t BYTE_CANCEL = 0x18;  // stop the scan
inline constexpr uint8_t BYTE_ESC = 0x1B;     // a command letter follows

// Faults of the scanner (VANTU_SCANNER options).
struct ScannerFaults {
    uint32_t answer = 1;            // retraces before the attach is answered
    std::optional<uint64_t> stall;  // words read in a scan before it stops answering for good
    std::optional<uint16_t> length; // length every block announces and sends
};

// What the commands set; the values after an attach are those below.
struct ScannerSettings {
    uint16_t x_r = 100;      // x resolution code R
    uint16_t y_r = 100;      // y resolution code R
    uint8_t x_h = 100;       // x resolution code H
    uint8_t y_h = 100;       // y resolution code H
    uint16_t x_start = 0;    // first dot (taken, not used)
    uint16_t y_start = 0;    // first line of each pass
    uint16_t x_count = 400;  // dots per line (taken, not used)
    uint16_t y_count = 640;  // lines of each pass
    uint8_t depth = 8;       // bits per sample
    uint8_t colour = 0;      // 0 grey, otherwise three passes
    int8_t brightness = -3;  // ESC L value
    uint8_t z_mode = 1;      // tone curve
    uint8_t flags = 0;       // flag byte (taken, not used)
};

class ScannerModel {
public:
    enum class State { Idle, Attaching, Ready, Scanning, Done };

    // `bed` is what lies on the bed (non-null); `clock` times the attach answer.
    // The clock must outlive the model.
    ScannerModel(std::unique_ptr<BedSource> bed, const ScannerFaults& faults, const machine::RetraceClock& clock);
    // The same with a picture stretched over the bed.
    ScannerModel(BedPicture picture, const ScannerFaults& faults, const machine::RetraceClock& clock);

    // The card's side: status read, control write, data byte handed over (on
    // control 0x81), 8-bit and 16-bit data reads. Reads with nothing waiting
    // give 0. The status and word reads come once per data word, and are inline.
    uint8_t status()
    {
        if (m_stalled) {
            // Nothing will change: a link waiting in real time sleeps instead of spinning.
            m_clock.sleep_until_next_edge();
            return STATUS_BUSY;
        }
        if (m_reply)
            return m_clock.retrace_count() >= m_reply_at ? STATUS_REPLY : 0;
        if (m_state == State::Scanning && m_next < m_block.size()) {
            if (m_faults.stall && m_words_sent >= *m_faults.stall) {
                m_stalled = true;
                return STATUS_BUSY;
            }
            return m_block[m_next].kind == BlockItem::Kind::Word ? STATUS_WORD : STATUS_REPLY;
        }
        return 0;
    }
    void control(uint8_t value);
    void take_byte(uint8_t b);
    uint8_t read_byte();
    uint16_t read_word()
    {
        if (status() != STATUS_WORD)
            return 0;
        const uint16_t w = m_block[m_next++].value;
        ++m_words_sent;
        if (m_next == m_block.size())
            block_read();
        return w;
    }

    State state() const { return m_state; }
    const ScannerSettings& settings() const { return m_settings; }
    // Words read from the scanner since the last ESC G.
    uint64_t words_sent() const { return m_words_sent; }
    // True once the stall fault (or a fault of the bed) has struck.
    bool stalled() const { return m_stalled; }
    // Releases answered since the model was made (the carriage went home).
    uint32_t releases() const { return m_releases; }

private:
    // Where a command stands in ready state.
    enum class Command { None, Letter, Parameters };

    void begin_attach();
    void release();
    void cancel();
    void reply_after(uint64_t retraces);
    void command_byte(uint8_t b);
    void run_command();
    void start_scan();
    void make_block();
    void block_read();
    void begin_pass();
    void end_pass();
    // The pass's rows and the colour spool let go: the scan has ended.
    void end_scan();
    // The current line's dots into m_rgb: red, green, blue (grey), or the
    // pass's channel; false when the bed could not be read.
    bool pass_line();

    std::unique_ptr<BedSource> m_bed;          // what lies on the bed
    ScannerFaults m_faults;                    // faults asked for
    const machine::RetraceClock& m_clock;      // the machine's retrace clock
    State m_state = State::Idle;               // protocol state
    ScannerSettings m_settings;                // what the commands set

    bool m_reply = false;                      // a reply byte is pending
    uint64_t m_reply_at = 0;                   // retrace count from which it can be read

    Command m_command = Command::None;         // command parsing in ready state
    uint8_t m_letter = 0;                      // the command letter
    std::vector<uint8_t> m_parameters;         // its parameter bytes so far
    std::size_t m_parameters_due = 0;          // its parameter count

    std::unique_ptr<LineSource> m_rows;        // the bed's rows for the pass being sent
    std::unique_ptr<BedSampler> m_sampler;     // those rows at the scan's steps
    std::unique_ptr<ColourSpool> m_spool;      // red and blue kept from the green pass, when the bed reads colour at once
    uint32_t m_dots = 1;                       // dots of a line of the scan
    unsigned m_passes = 1;                     // passes of the scan
    unsigned m_pass = 0;                       // pass being sent
    uint32_t m_lines = 1;                      // lines per pass
    uint32_t m_line = 0;                       // line of the pass being sent
    std::vector<BlockItem> m_block;            // the block being sent
    std::size_t m_next = 0;                    // next item of the block
    bool m_awaiting_ack = false;               // the block is read; 0x06 brings the next
    DotPipeline m_pipeline;                    // dot values to samples for the scan's settings (made at ESC G)
    std::vector<uint8_t> m_rgb;                // the line's dots: red, green, blue (grey), or the pass's channel
    std::vector<uint8_t> m_samples;            // the line's samples for the pass

    uint64_t m_words_sent = 0;                 // words read in this scan
    bool m_stalled = false;                    // the scanner stopped answering for good
    uint32_t m_releases = 0;                   // releases answered
};

// What stands on the bus; releases its ports when destroyed.
class ScannerDevice {
public:
    // Nothing on the bus (VANTU_SCANNER=none).
    ScannerDevice() = default;
    // `card` answers the four ports first .. first + 3 on `bus` (which must
    // outlive the device); `model` is the scanner behind it, or null.
    ScannerDevice(machine::PortBus& bus, uint16_t first, std::unique_ptr<ScannerModel> model,
                  std::unique_ptr<machine::PortDevice> card);
    virtual ~ScannerDevice();
    ScannerDevice(const ScannerDevice&) = delete;
    ScannerDevice& operator=(const ScannerDevice&) = delete;

    // The scanner model, or null (none, unplugged, the real card).
    ScannerModel* model() { return m_model.get(); }

private:
    machine::PortBus* m_bus = nullptr;             // the bus the card is on
    std::unique_ptr<ScannerModel> m_model;         // the scanner behind the card
    std::unique_ptr<machine::PortDevice> m_card;   // what answers the ports
};

// Why attach_scanner() gave nothing.
enum class AttachError {
    None,           // attached
    Picture,        // the bed picture cannot be read: "原稿画像 %s が読めません."
    PortPermission, // the real card's ports cannot be used: "I/Oポートを使用する権限がありません."
    PortsClaimed,   // the real card's ports overlap a driver's: "I/Oポート %s は他の装置が使用しています."
    SaneOpen,       // no SANE device, or it cannot be opened: "スキャナ %s を開けません."
    SaneOptions,    // VANTU_SANE_OPTIONS names an unknown option or a value the device refuses
};

// Builds the scanner the settings ask for and attaches it to the bus: for "sim"
// the interface card at io .. io + 3 with the model behind it (the built-in
// chart, or the picture file), for "sim,...,unplugged" the card alone, for
// "port" the host's own I/O ports io .. io + 3, for "sane" the interface card
// with the model behind it and the SANE device as its bed (sane_bed.h), for
// "none" nothing (every scanner port then reads 0xFF). On a bed picture that
// cannot be read the result is null, `kind` Picture and `error` the path; when
// the host's ports cannot be had the result is null, `kind` PortPermission and
// `error` says why (errno text); when they overlap ports a driver of the host
// has claimed, `kind` PortsClaimed, `error` the card's range and `status`
// (when given) the claim ("00c0-00df are dma2"); when the SANE device cannot be had, `kind`
// SaneOpen or SaneOptions, `error` the device's name and `status` (when given)
// SANE's own status text.
std::unique_ptr<ScannerDevice> attach_scanner(const host::ScannerOptions& options, machine::PortBus& bus,
                                              machine::RetraceClock& clock, std::string& error, AttachError& kind,
                                              std::string* status = nullptr);

// The same without the kind: null with `error` set on either failure (the path
// for a picture). Use the form with the kind to tell the two apart.
std::unique_ptr<ScannerDevice> attach_scanner(const host::ScannerOptions& options, machine::PortBus& bus,
                                              machine::RetraceClock& clock, std::string& error);

} // namespace vantu::jx100
