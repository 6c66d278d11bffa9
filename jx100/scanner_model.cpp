// The scanner's side of the protocol: attach, commands, data blocks, cancel and
// release; and attach_scanner(), which puts the right thing on the bus.
#include "jx100/scanner_model.h"

#include <algorithm>

#include "host/temp_dir.h"
#include "jx100/colour_spool.h"
#include "jx100/dot_pipeline.h"
#include "jx100/host_ports.h"
#include "jx100/interface_card.h"
#include "jx100/sane_bed.h"
#include "jx100/test_chart.h"

namespace vantu::jx100 {

namespace {

constexpr uint8_t REPLY_VALUE = 0x00;  // every reply byte
constexpr uint32_t MAX_STEP = 32767;   // dots per 10 cm kept below this, so a line's length fits its word
constexpr uint8_t WHITE = 0xFF;        // a dot of white paper

// Parameter bytes of each command letter.
std::size_t parameter_count(uint8_t letter)
{
    // The count decides when command_byte() runs a command. An unknown letter counts as having no
    // parameters, so it runs at once, does nothing, and the bytes after it are read as fresh
    // command bytes.
    switch (letter) {
    case 'R': return 4;
    case 'H': return 2;
    case 'A': return 8;
    case 'D':
    case 'C':
    case 'L':
    case 'Z':
    case 'B': return 1;
    default: return 0;
    }
}

// T = R x H / 25 of a step, kept within 1..MAX_STEP.
uint32_t step_dots(uint16_t r, uint8_t h)
{
    // R = 100 and H = 100 give 10000 / 25 = 400 dots. A zero in either gives 1, and the largest
    // product, 65535 x 255, still fits 32 bits before the clamp brings it down to 32767.
    return std::clamp<uint32_t>(uint32_t{r} * h / 25, 1, MAX_STEP);
}

uint16_t word_at(const std::vector<uint8_t>& p, std::size_t k)
{
    // Low byte first: 0x90, 0x01 gives 400. The caller must have p[k + 1]; run_command() gets that
    // from parameter_count().
    return static_cast<uint16_t>(p[k] | (p[k + 1] << 8));
}

// The pass order of a colour scan: green, red, blue (channels of an RGB dot).
constexpr unsigned PASS_CHANNEL[3] = {1, 0, 2};

// The samples the settings ask for: made once per scan, not per block.
DotPipeline pipeline_of(const ScannerSettings& s) { return DotPipeline(s.brightness, s.z_mode, s.depth); }

} // namespace

// m_pipeline is built from m_settings, which is safe to read here only because the class declares
// m_settings first. Keep that order.
ScannerModel::ScannerModel(std::unique_ptr<BedSource> bed, const ScannerFaults& faults,
                           const machine::RetraceClock& clock)
    : m_bed(std::move(bed)), m_faults(faults), m_clock(clock), m_pipeline(pipeline_of(m_settings))
{
}

ScannerModel::ScannerModel(BedPicture picture, const ScannerFaults& faults, const machine::RetraceClock& clock)
    : ScannerModel(std::make_unique<PictureBed>(std::move(picture)), faults, clock)
{
}

void ScannerModel::control(uint8_t value)
{
    if (m_stalled)
        return;
    if (value == 0x80) {
        begin_attach();
    } else if (value == 0x00 && m_state == State::Attaching) {
        // The host gave up waiting for the answer.
        m_state = State::Idle;
        // Without this, a reply already scheduled would still be readable in the idle state.
        m_reply = false;
    }
}

void ScannerModel::take_byte(uint8_t b)
{
    if (m_stalled)
        return;
    switch (m_state) {
    case State::Idle:
        if (b == BYTE_RELEASE)
            release();
        break;
    case State::Attaching:
        // A second 0x00 while the reply is pending is ignored, so it cannot push the answer time
        // back.
        if (b == BYTE_RELEASE && !m_reply)
            reply_after(m_faults.answer);
        break;
    case State::Ready:
        command_byte(b);
        break;
    case State::Scanning:
        if (b == BYTE_RELEASE)
            release();
        else if (b == BYTE_CANCEL)
            cancel();
        else if (b == BYTE_ACK && m_awaiting_ack) {
            // Set only once a block has been read to its end, so an early or repeated 0x06 does
            // nothing. m_line must advance before make_block(), which takes both the bed line and
            // the header from it.
            m_awaiting_ack = false;
            ++m_line;
            make_block();
        }
        break;
    case State::Done:
        if (b == BYTE_RELEASE)
            release();
        else if (b == BYTE_CANCEL)
            cancel();
        break;
    }
}

uint8_t ScannerModel::read_byte()
{
    if (m_stalled)
        return 0;
    if (m_reply) {
        // An early read gets 0, the same value as the reply itself, and leaves the reply pending.
        // Only status() tells the two apart.
        if (m_clock.retrace_count() < m_reply_at)
            return 0;
        m_reply = false;
        // Reading the reply, not its falling due, is what makes the scanner ready. Replies to a
        // release or a cancel leave the state as it is.
        if (m_state == State::Attaching) {
            m_state = State::Ready;
            m_command = Command::None;
        }
        return REPLY_VALUE;
    }
    // An 8-bit read does not consume a waiting word: it gives 0 and the block stays where it was.
    if (m_state == State::Scanning && m_next < m_block.size() && m_block[m_next].kind == BlockItem::Kind::Byte) {
        const uint8_t b = static_cast<uint8_t>(m_block[m_next++].value);
        // The byte is copied out first because block_read() may clear m_block or fill it with the
        // next pass's first line.
        if (m_next == m_block.size())
            block_read();
        return b;
    }
    return 0;
}

void ScannerModel::begin_attach()
{
    m_state = State::Attaching;
    // Settings from an earlier session do not carry over; a host that sends only ESC G scans with
    // the defaults.
    m_settings = ScannerSettings{};
    m_reply = false;
    m_command = Command::None;
    m_block.clear();
    m_next = 0;
    m_awaiting_ack = false;
}

void ScannerModel::release()
{
    m_state = State::Idle;
    m_block.clear();
    m_next = 0;
    m_awaiting_ack = false;
    end_scan();
    ++m_releases;
    // The reply is due at once, and since the state is already idle, reading it does not make the
    // scanner ready. m_settings stays until the next attach.
    reply_after(0);
}

void ScannerModel::cancel()
{
    end_scan();
    // A cancel from the ready state also ends here, so no further command is taken until a new
    // attach.
    m_state = State::Done;
    m_block.clear();
    m_next = 0;
    m_awaiting_ack = false;
    reply_after(0);
}

void ScannerModel::reply_after(uint64_t retraces)
{
    m_reply = true;
    // The count is absolute: at retrace 500 with a delay of 1, the reply can be read from 501 on.
    // A delay of 0 is due immediately.
    m_reply_at = m_clock.retrace_count() + retraces;
}

void ScannerModel::command_byte(uint8_t b)
{
    // Release and cancel are recognised only between commands. Once ESC has come, 0x00 and 0x18
    // are taken as a letter or as parameter data, so ESC H 0x64 0x00 sets y H to 0 and releases
    // nothing.
    switch (m_command) {
    case Command::None:
        if (b == BYTE_ESC)
            m_command = Command::Letter;
        else if (b == BYTE_RELEASE)
            release();
        else if (b == BYTE_CANCEL)
            cancel();
        break;
    case Command::Letter:
        m_letter = b;
        m_parameters.clear();
        m_parameters_due = parameter_count(b);
        m_command = Command::Parameters;
        // The size test below runs only after a parameter byte arrives, so a command without
        // parameters, such as G, has to be started here.
        if (m_parameters_due == 0)
            run_command();
        break;
    case Command::Parameters:
        m_parameters.push_back(b);
        if (m_parameters.size() == m_parameters_due)
            run_command();
        break;
    }
}

void ScannerModel::run_command()
{
    m_command = Command::None;
    const std::vector<uint8_t>& p = m_parameters;
    ScannerSettings& s = m_settings;
    switch (m_letter) {
    case 'R':
        s.x_r = word_at(p, 0);
        s.y_r = word_at(p, 2);
        break;
    case 'H':
        s.x_h = p[0];
        s.y_h = p[1];
        break;
    case 'A':
        s.x_start = word_at(p, 0);
        s.y_start = word_at(p, 2);
        s.x_count = word_at(p, 4);
        s.y_count = word_at(p, 6);
        break;
    case 'D': s.depth = p[0]; break;
    case 'C': s.colour = p[0]; break;
    // The byte is two's complement: 0xFD means -3.
    case 'L': s.brightness = static_cast<int8_t>(p[0]); break;
    case 'Z': s.z_mode = p[0]; break;
    case 'B': s.flags = p[0]; break;
    case 'G': start_scan(); break;
    default: break;
    }
}

// Prepares the first block before returning, so the host can read it without an acknowledgement.
// The counters and m_lines must be set before begin_pass() and make_block(), which use them.
void ScannerModel::start_scan()
{
    m_passes = m_settings.colour != 0 ? 3 : 1;
    m_pass = 0;
    m_lines = std::max<uint32_t>(m_settings.y_count, 1);
    m_line = 0;
    m_words_sent = 0;
    m_state = State::Scanning;
    m_pipeline = pipeline_of(m_settings);
    // A new attach can break off a scan without dropping its spool. A leftover one would make
    // begin_pass() and pass_line() treat a grey scan as a spooled colour scan.
    end_scan();
    begin_pass();
    make_block();
}

void ScannerModel::begin_pass()
{
    end_pass();
    BedWindow window;
    window.dots = step_dots(m_settings.x_r, m_settings.x_h);
    // With the default codes T is 400, giving 8 x 400 / 5 = 640 bed lines.
    window.lines = std::max<uint32_t>(8 * step_dots(m_settings.y_r, m_settings.y_h) / 5, 1);
    window.first_line = m_settings.y_start;
    window.line_count = m_lines;
    m_dots = window.dots;
    // A bed that reads colour in one scan: the green pass reads it, and keeps
    // red and blue for the passes after it.
    if (m_passes == 3 && m_bed->colour_in_one_scan() && !host::spool_directory().empty()) {
        // Later passes of a spooled scan never start the bed again, so m_rows and m_sampler stay
        // null and pass_line() must take its dots from the spool. Commands are not parsed while
        // scanning, so the settings cannot change between passes.
        if (m_pass > 0) {
            m_spool->rewind();
            return;
        }
        m_spool = std::make_unique<ColourSpool>(host::spool_directory(), window.dots);
    }
    m_rows = m_bed->begin_pass(window);
    // A colour pass samples only its own channel; a grey pass, and a colour
    // pass that spools the other two, need all three.
    const LineChannels channels = m_passes == 1 || m_spool ? LineChannels::All
                                                           : static_cast<LineChannels>(PASS_CHANNEL[m_pass]);
    // No rows means the bed failed. pass_line() then returns before it touches the null sampler.
    if (m_rows)
        m_sampler = std::make_unique<BedSampler>(*m_rows, window.dots, channels);
    else
        m_stalled = true;
}

void ScannerModel::end_pass()
{
    // The sampler is built on *m_rows, so it goes before them.
    m_sampler.reset();
    m_rows.reset();
}

void ScannerModel::end_scan()
{
    end_pass();
    m_spool.reset();
}

bool ScannerModel::pass_line()
{
    if (m_stalled)
        return false;
    if (m_spool && m_pass > 0) {
        m_rgb.resize(m_dots);
        m_spool->get(PASS_CHANNEL[m_pass], m_rgb.data());
        return true;
    }
    if (!m_sampler->line(uint32_t{m_settings.y_start} + m_line, m_rgb))
        return false;
    if (m_spool) {
        // Red and blue to the spool; the green pass keeps its own channel.
        m_spool->put(m_rgb.data());
        // Packs green in place, from indices 1, 4, 7 to 0, 1, 2. The read index stays ahead of the
        // write index, so nothing is overwritten too soon, but red and blue are lost, which is why
        // the spool gets the line first.
        for (uint32_t i = 0; i < m_dots; ++i)
            m_rgb[i] = m_rgb[3 * i + 1];
        m_rgb.resize(m_dots);
    }
    return true;
}

void ScannerModel::make_block()
{
    const ScannerSettings& s = m_settings;
    const DotPipeline& pipeline = m_pipeline;
    if (!pass_line()) {
        // The bed could not be read: the scanner stops answering for good.
        m_stalled = true;
        m_block.clear();
        m_next = 0;
        return;
    }
    const uint32_t dots = m_dots;
    m_samples.resize(dots);
    const uint8_t* dot = m_rgb.data();
    uint8_t* samples = m_samples.data();
    // A grey pass has three bytes per dot in m_rgb; a colour pass has one, as pass_line() leaves
    // it.
    if (m_passes == 1) {
        for (uint32_t i = 0; i < dots; ++i, dot += 3)
            samples[i] = pipeline.sample(grey_value(dot[0], dot[1], dot[2]));
    } else {
        for (uint32_t i = 0; i < dots; ++i)
            samples[i] = pipeline.sample(dot[i]); // the pass's channel alone
    }
    const uint16_t length = m_faults.length ? *m_faults.length : natural_length(s.depth, dots);
    // Marks the last line of each pass, not just of the scan: with 640 lines, the block for m_line
    // 639.
    const uint8_t header = m_line + 1 == m_lines ? HEADER_END : 0;
    // White goes through the same pipeline as the dots, so brightness and tone curve apply to it
    // too.
    pack_block(m_block, m_samples, pipeline.sample(WHITE), s.depth, length, header);
    m_next = 0;
}

void ScannerModel::block_read()
{
    // Reached when the last item of a block is taken, by either kind of read. With 640 lines, the
    // first 639 blocks of a pass wait for 0x06 and the last does not.
    if (m_line + 1 < m_lines) {
        m_awaiting_ack = true;
        return;
    }
    // The pass ended; the next one starts without an acknowledgement.
    if (++m_pass < m_passes) {
        // Must be reset before make_block(), or the new pass would start at the last line of the
        // old one.
        m_line = 0;
        begin_pass();
        make_block();
        return;
    }
    end_scan();
    m_state = State::Done;
    m_block.clear();
    m_next = 0;
}

ScannerDevice::ScannerDevice(machine::PortBus& bus, uint16_t first, std::unique_ptr<ScannerModel> model,
                             std::unique_ptr<machine::PortDevice> card)
    : m_bus(&bus), m_model(std::move(model)), m_card(std::move(card))
{
    // The bus gets a plain pointer and the device keeps ownership, so the destructor withdraws the
    // claim while m_card still exists.
    m_bus->claim(first, static_cast<uint16_t>(first + 3), m_card.get());
}

ScannerDevice::~ScannerDevice()
{
    // m_bus is null for a device made by the default constructor, which claimed nothing.
    if (m_bus != nullptr)
        m_bus->release(m_card.get());
}

std::unique_ptr<ScannerDevice> attach_scanner(const host::ScannerOptions& options, machine::PortBus& bus,
                                              machine::RetraceClock& clock, std::string& error, AttachError& kind,
                                              std::string* status)
{
    kind = AttachError::None;
    switch (options.kind) {
    case host::ScannerKind::None:
        // An empty device rather than null, since null tells the caller that attaching failed.
        return std::make_unique<ScannerDevice>();
    case host::ScannerKind::Port: {
        std::optional<PortClaim> claim;
        auto ports = HostPorts::open(options.io, error, claim);
        if (!ports) {
            // A filled claim means another owner holds the ports; otherwise the failure is
            // reported as one of permission.
            kind = claim ? AttachError::PortsClaimed : AttachError::PortPermission;
            if (claim && status != nullptr)
                *status = port_range_text(claim->first, claim->last) + " are " + claim->owner;
            return nullptr;
        }
        return std::make_unique<ScannerDevice>(bus, options.io, nullptr, std::move(ports));
    }
    case host::ScannerKind::Sane: {
        SaneError why = SaneError::None;
        std::string text;
        auto bed = SaneBed::open(options.device, options.sane_options, options.timeout, why, error, text);
        if (!bed) {
            kind = why == SaneError::Options ? AttachError::SaneOptions : AttachError::SaneOpen;
            if (status != nullptr)
                *status = text;
            return nullptr;
        }
        auto model = std::make_unique<ScannerModel>(std::move(bed), ScannerFaults{}, clock);
        // The card takes the model's address before ownership moves to the device. Moving the
        // unique_ptr leaves the model where it is, so the pointer stays valid.
        auto card = std::make_unique<InterfaceCard>(options.io, model.get());
        return std::make_unique<ScannerDevice>(bus, options.io, std::move(model), std::move(card));
    }
    case host::ScannerKind::Sim:
        break;
    }

    std::optional<BedPicture> picture;
    if (options.picture.empty())
        picture = draw_test_chart();
    else
        picture = load_bed_picture(options.picture);
    // Checked before the unplugged option, so an unreadable picture fails even when no model would
    // use it.
    if (!picture) {
        kind = AttachError::Picture;
        error = options.picture;
        return nullptr;
    }
    std::unique_ptr<ScannerModel> model;
    if (!options.unplugged) {
        ScannerFaults faults;
        faults.answer = options.answer;
        faults.stall = options.stall;
        // Limited before the cast: 70000 becomes 65535, where the cast alone would wrap it to
        // 4464.
        if (options.length)
            faults.length = static_cast<uint16_t>(std::min<uint32_t>(*options.length, 0xFFFF));
        model = std::make_unique<ScannerModel>(std::move(*picture), faults, clock);
    }
    // When unplugged, model is null and the card stands on the bus with no scanner behind it.
    auto card = std::make_unique<InterfaceCard>(options.io, model.get());
    return std::make_unique<ScannerDevice>(bus, options.io, std::move(model), std::move(card));
}

std::unique_ptr<ScannerDevice> attach_scanner(const host::ScannerOptions& options, machine::PortBus& bus,
                                              machine::RetraceClock& clock, std::string& error)
{
    AttachError kind = AttachError::None;
    // Passing kind selects the longer overload, with status left at its null default; the kind is
    // then dropped.
    return attach_scanner(options, bus, clock, error, kind);
}

} // namespace vantu::jx100
