// The SANE device as the bed: the helper that holds it, one device scan per
// pass the model asks for, rows read as they come.
#include "jx100/sane_bed.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "host/charset.h"
#include "host/console.h"
#include "host/exit.h"
#include "host/log_language.h"

namespace vantu::jx100 {

namespace {

using sane_wire::Kind;

constexpr uint8_t WHITE = 0xFF;
constexpr auto LIST_LIMIT = std::chrono::seconds(60); // a device list that takes longer is none

std::chrono::milliseconds seconds_of(uint32_t s) { return std::chrono::milliseconds(uint64_t{s} * 1000); }

// The rows of one device scan, as the helper sends them.
class SanePass : public LineSource {
public:
    SanePass(SaneBed& bed, const SourceGeometry& geometry, unsigned channels)
        : m_bed(bed), m_geometry(geometry), m_channels(channels), m_row_bytes(std::size_t{geometry.x.pixels} * channels)
    {
        m_rgb.assign(std::size_t{geometry.x.pixels} * 3, WHITE);
    }
    // A scan left before its end is cancelled: its helper is ended.
    ~SanePass() override
    {
        if (!m_done)
            m_bed.end_helper();
    }

    const SourceGeometry& geometry() const override { return m_geometry; }
    bool failed() const override { return m_failed; }

    const uint8_t* next_row() override
    {
        while (!m_done && m_rows.size() - m_at < m_row_bytes)
            receive();
        if (m_rows.size() - m_at < m_row_bytes)
            return nullptr;
        const uint8_t* row = m_rows.data() + m_at;
        m_at += m_row_bytes;
        const std::size_t n = m_geometry.x.pixels;
        if (m_channels == 3) {
            std::memcpy(m_rgb.data(), row, n * 3);
        } else {
            for (std::size_t k = 0; k < n; ++k)
                m_rgb[3 * k] = m_rgb[3 * k + 1] = m_rgb[3 * k + 2] = row[k];
        }
        return m_rgb.data();
    }

private:
    // The next message of the scan.
    void receive()
    {
        HelperProcess* helper = m_bed.current_helper();
        HelperMessage m;
        const auto wait = helper ? helper->next(m, seconds_of(m_bed.timeout_seconds())) : HelperProcess::Wait::Gone;
        if (wait == HelperProcess::Wait::TimedOut)
            return fail("no data from the scanner for " + std::to_string(m_bed.timeout_seconds()) + " seconds");
        if (wait == HelperProcess::Wait::Gone) {
            host::check_interrupt(); // a helper that ended with the run's own signal
            return fail("the SANE helper process ended during the scan");
        }
        if (m.kind == Kind::Rows) {
            // Rows already taken are dropped first, so a few rows are held at most.
            m_rows.erase(m_rows.begin(), m_rows.begin() + static_cast<std::ptrdiff_t>(m_at));
            m_at = 0;
            m_rows.insert(m_rows.end(), m.payload.begin(), m.payload.end());
        } else if (m.kind == Kind::Done) {
            m_done = true;
        } else if (m.kind == Kind::Fault) {
            std::string text;
            if (sane_wire::code_of(m.payload, text) == static_cast<uint32_t>(sane_wire::FaultKind::NoDocs))
                m_bed.feeder_empty();
            fail(text);
        } else {
            fail("the SANE helper process sent a message out of place");
        }
    }

    void fail(const std::string& text)
    {
        m_done = true;
        m_failed = true;
        m_rows.clear();
        m_at = 0;
        m_bed.fault(text);
    }

    SaneBed& m_bed;              // the device
    SourceGeometry m_geometry;   // where its pixels lie
    unsigned m_channels;         // samples per pixel as sent: 1 or 3
    std::size_t m_row_bytes;     // bytes of a row as sent
    std::vector<uint8_t> m_rows; // rows received, from m_at on not yet given
    std::size_t m_at = 0;        // the next row's first byte in m_rows
    std::vector<uint8_t> m_rgb;  // the row given, as red, green, blue
    bool m_done = false;         // the scan has ended (or failed)
    bool m_failed = false;       // the device reported a fault
};

// A pass that lies wholly where the device cannot reach: no rows, all white.
class BlankPass : public LineSource {
public:
    explicit BlankPass(const BedWindow& window) { m_geometry = picture_geometry(0, 0, window.dots, window.lines); }
    const SourceGeometry& geometry() const override { return m_geometry; }
    const uint8_t* next_row() override { return nullptr; }

private:
    SourceGeometry m_geometry; // no pixels
};

// The payload of Open: the device's name, then name and value of each option.
std::string open_request(const std::string& device, const std::vector<host::SaneOption>& options)
{
    std::string payload = device;
    for (const host::SaneOption& o : options) {
        payload += '\0';
        payload += o.name;
        payload += '\0';
        payload += o.value;
    }
    return payload;
}

} // namespace

std::unique_ptr<SaneBed> SaneBed::open(const std::string& device, const std::vector<host::SaneOption>& options,
                                       uint32_t timeout_seconds, SaneError& error, std::string& name,
                                       std::string& status)
{
    std::unique_ptr<SaneBed> bed(new SaneBed());
    bed->m_device = device;
    bed->m_options = options;
    bed->m_timeout = timeout_seconds;
    name = device.empty() ? "sane" : device;
    // The helper is ended on every way out, also one while it opens the device.
    SaneBed* raw = bed.get();
    bed->m_cleanup = host::add_cleanup(host::CleanupStage::Scanner, [raw] { raw->end_helper(); });
    // Told after the display is given back (front ends register theirs later,
    // and a stage runs its newest first).
    bed->m_report = host::add_cleanup(host::CleanupStage::Display, [raw] {
        raw->report_fault();
        std::fflush(stderr);
    });
    if (!bed->start_helper(error, status))
        return nullptr;
    error = SaneError::None;
    return bed;
}

bool SaneBed::start_helper(SaneError& error, std::string& status)
{
    error = SaneError::Open;
    m_helper = HelperProcess::start(status);
    if (!m_helper) {
        status = "the SANE helper cannot be started: " + status;
        return false;
    }
    HelperMessage m;
    const auto wait = m_helper->send(Kind::Open, open_request(m_device, m_options))
                          ? m_helper->next(m, seconds_of(m_timeout))
                          : HelperProcess::Wait::Gone;
    if (wait == HelperProcess::Wait::Message && m.kind == Kind::Opened) {
        // The device the first open found stays the one opened again.
        m_device = m.payload;
        return true;
    }
    if (wait == HelperProcess::Wait::Message && m.kind == Kind::Refused) {
        if (sane_wire::code_of(m.payload, status) == static_cast<uint32_t>(sane_wire::Refusal::Options))
            error = SaneError::Options;
    } else {
        status = wait == HelperProcess::Wait::TimedOut ? "the device does not answer" : "the SANE helper process ended";
    }
    m_helper.reset();
    return false;
}

SaneBed::~SaneBed()
{
    end_helper();
    if (m_cleanup != 0)
        host::remove_cleanup(m_cleanup);
    if (m_report != 0)
        host::remove_cleanup(m_report);
    report_fault();
}

HelperProcess* SaneBed::helper()
{
    if (!m_helper) {
        SaneError error = SaneError::None;
        std::string status;
        if (!start_helper(error, status)) {
            fault(status);
            return nullptr;
        }
    }
    return m_helper.get();
}

void SaneBed::end_helper() { m_helper.reset(); }

void SaneBed::fault(const std::string& text)
{
    if (!m_fault)
        m_fault = text;
    end_helper();
}

void SaneBed::feeder_empty()
{
    end_helper();
    host::console_write("[Vantu]: " + host::tx("原稿がありません.") + "\r\n");
    host::exit_program(255);
}

void SaneBed::report_fault() const
{
    if (m_fault)
        host::detail_line("vantu: SANE: %s", m_fault->c_str());
}

std::unique_ptr<LineSource> SaneBed::begin_pass(const BedWindow& window)
{
    HelperProcess* h = helper();
    if (h == nullptr)
        return nullptr;
    const BedSpan span = pass_span(window);
    sane_wire::ScanRequest request;
    request.x_dpi = wanted_x_dpi(window);
    request.y_dpi = wanted_y_dpi(window);
    request.top_mm = span.top_mm;
    request.bottom_mm = span.bottom_mm;
    request.width_mm = BED_WIDTH_MM;
    HelperMessage m;
    const std::string payload(reinterpret_cast<const char*>(&request), sizeof request);
    const auto wait = h->send(Kind::Scan, payload) ? h->next(m, seconds_of(m_timeout)) : HelperProcess::Wait::Gone;
    if (wait == HelperProcess::Wait::Message && m.kind == Kind::Fault) {
        std::string text;
        if (sane_wire::code_of(m.payload, text) == static_cast<uint32_t>(sane_wire::FaultKind::NoDocs))
            feeder_empty();
        fault(text);
        return nullptr;
    }
    sane_wire::ScanStart start;
    if (wait != HelperProcess::Wait::Message || m.kind != Kind::Started || m.payload.size() != sizeof start) {
        host::check_interrupt();
        fault(wait == HelperProcess::Wait::TimedOut ? "the device does not start its scan"
                                                    : "the SANE helper process ended");
        return nullptr;
    }
    std::memcpy(&start, m.payload.data(), sizeof start);
    if (start.blank != 0) {
        h->next(m, seconds_of(m_timeout)); // its Done
        return std::make_unique<BlankPass>(window);
    }
    DeviceScan scan;
    scan.x_dpi = start.x_dpi;
    scan.y_dpi = start.y_dpi;
    scan.left_mm = start.left_mm;
    scan.top_mm = start.top_mm;
    scan.pixels_per_line = start.pixels_per_line;
    scan.rows = start.lines > 0 ? static_cast<uint32_t>(start.lines) : std::numeric_limits<uint32_t>::max();
    return std::make_unique<SanePass>(*this, device_geometry(scan, window), start.channels == 3 ? 3u : 1u);
}

bool list_sane_devices(std::vector<std::string>& lines, std::string& status)
{
    std::unique_ptr<HelperProcess> h = HelperProcess::start(status);
    if (!h) {
        status = "the SANE helper cannot be started: " + status;
        return false;
    }
    // A way out while SANE lists (a signal) ends the helper too.
    struct Ending {
        int cleanup;
        ~Ending() { host::remove_cleanup(cleanup); }
    } ending{host::add_cleanup(host::CleanupStage::Scanner, [raw = h.get()] { raw->end(); })};
    if (!h->send(Kind::List)) {
        status = "the SANE helper process ended";
        return false;
    }
    for (;;) {
        HelperMessage m;
        const auto wait = h->next(m, LIST_LIMIT);
        if (wait != HelperProcess::Wait::Message) {
            status = wait == HelperProcess::Wait::TimedOut ? "SANE does not answer" : "the SANE helper process ended";
            return false;
        }
        if (m.kind == Kind::DevicesEnd)
            break;
        if (m.kind != Kind::Device)
            continue;
        const std::size_t cut = m.payload.find('\0');
        const std::string name = m.payload.substr(0, cut);
        const std::string about = cut == std::string::npos ? std::string() : m.payload.substr(cut + 1);
        lines.push_back("sane:" + name + "  " + about);
    }
    if (lines.empty()) {
        status = "no SANE device found";
        return false;
    }
    return true;
}

} // namespace vantu::jx100
