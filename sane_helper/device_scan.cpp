// One device scan: its frames read, converted to 8-bit rows and sent.
#include "sane_helper/device_scan.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace vantu::sane_helper {

namespace {

using sane_wire::FaultKind;
using sane_wire::Kind;

constexpr uint8_t WHITE = 0xFF;

bool single_channel(SANE_Frame f) { return f == SANE_FRAME_RED || f == SANE_FRAME_GREEN || f == SANE_FRAME_BLUE; }

// Samples per pixel of a frame as the device sends it.
unsigned frame_samples(const SANE_Parameters& p) { return p.format == SANE_FRAME_RGB ? 3 : 1; }

// True when the frame's parameters can be read as rows.
bool usable(const SANE_Parameters& p)
{
    if (p.pixels_per_line <= 0 || p.bytes_per_line <= 0 || (p.depth != 1 && p.depth != 8 && p.depth != 16))
        return false;
    if (p.format != SANE_FRAME_GRAY && p.format != SANE_FRAME_RGB && !single_channel(p.format))
        return false;
    const std::size_t samples = std::size_t(p.pixels_per_line) * frame_samples(p);
    const std::size_t needed = p.depth == 1 ? (samples + 7) / 8 : samples * std::size_t(p.depth / 8);
    return needed <= static_cast<std::size_t>(p.bytes_per_line);
}

// One line of the frame as 8-bit samples (frame_samples per pixel) into `out`.
void to_8bit(const SANE_Parameters& p, const uint8_t* line, uint8_t* out)
{
    const std::size_t n = std::size_t(p.pixels_per_line) * frame_samples(p);
    if (p.depth == 8) {
        std::memcpy(out, line, n);
    } else if (p.depth == 16) {
        for (std::size_t s = 0; s < n; ++s) {
            uint16_t w;
            std::memcpy(&w, line + 2 * s, 2);
            out[s] = static_cast<uint8_t>(w >> 8);
        }
    } else {
        // Grey line art: 1 is black; a colour channel's 1 is that channel lit.
        const bool grey = p.format == SANE_FRAME_GRAY;
        for (std::size_t s = 0; s < n; ++s) {
            const bool bit = (line[s / 8] >> (7 - s % 8)) & 1;
            out[s] = bit != grey ? WHITE : 0x00;
        }
    }
}

// How a frame ended.
struct FrameEnd {
    enum class What { Whole, Fault, NoDocs, Cancelled, Gone } what = What::Whole;
    std::string text; // the fault's status text
};

// What is done with a frame's lines as they come.
class FrameSink {
public:
    virtual ~FrameSink() = default;
    // One whole line as the device sent it; false when the program is gone.
    virtual bool line(const uint8_t* bytes) = 0;
    // After each read that completed lines; false when the program is gone.
    virtual bool read_done() { return true; }
};

// Reads the frame whose parameters are `p` into `sink`; `data_before` says
// whether an earlier frame of the scan gave data (an empty feeder is told only
// before any).
FrameEnd read_frame(SANE_Handle h, const SANE_Parameters& p, CancelState& cancel, FrameSink& sink, bool data_before)
{
    std::vector<uint8_t> buffer(std::max<std::size_t>(std::size_t(p.bytes_per_line), 32 * 1024));
    std::vector<uint8_t> line(static_cast<std::size_t>(p.bytes_per_line));
    std::size_t have = 0;
    int64_t rows = 0;
    bool data = data_before;
    for (;;) {
        SANE_Int got = 0;
        const SANE_Status st = sane_read(h, buffer.data(), static_cast<SANE_Int>(buffer.size()), &got);
        if (cancel.cancelled)
            return {FrameEnd::What::Cancelled, {}};
        if (st == SANE_STATUS_EOF)
            break;
        if (st == SANE_STATUS_NO_DOCS && !data)
            return {FrameEnd::What::NoDocs, sane_strstatus(st)};
        if (st != SANE_STATUS_GOOD)
            return {FrameEnd::What::Fault, sane_strstatus(st)};
        data = data || got > 0;
        // A device in blocking mode that gives nothing (SANE's net backend
        // once its server is gone) is asked again a little later, not at once.
        if (got == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        for (SANE_Int k = 0; k < got;) {
            const std::size_t take = std::min(line.size() - have, std::size_t(got - k));
            std::memcpy(line.data() + have, buffer.data() + k, take);
            have += take;
            k += static_cast<SANE_Int>(take);
            if (have == line.size()) {
                have = 0;
                // Rows past those announced are the device's excess, not the bed's.
                if ((p.lines < 0 || rows < p.lines) && !sink.line(line.data()))
                    return {FrameEnd::What::Gone, {}};
                ++rows;
            }
        }
        if (!sink.read_done())
            return {FrameEnd::What::Gone, {}};
    }
    if (rows == 0 || (p.lines > 0 && rows < p.lines))
        return {FrameEnd::What::Fault, "the device ended its frame after " + std::to_string(rows) + " of " +
                                           (p.lines > 0 ? std::to_string(p.lines) : std::string("its")) + " lines"};
    return {};
}

// Rows to the program: gathered over a read, sent as one message.
class RowSender : public FrameSink {
public:
    RowSender(int out, const SANE_Parameters& p) : m_out(out), m_params(p)
    {
        m_row.resize(std::size_t(p.pixels_per_line) * frame_samples(p));
    }
    bool line(const uint8_t* bytes) override
    {
        to_8bit(m_params, bytes, m_row.data());
        m_pending.insert(m_pending.end(), m_row.begin(), m_row.end());
        return m_pending.size() < sane_wire::ROWS_BYTES || read_done();
    }
    bool read_done() override
    {
        if (m_pending.empty())
            return true;
        const bool ok = sane_wire::send(m_out, Kind::Rows, m_pending.data(), m_pending.size());
        m_pending.clear();
        return ok;
    }

private:
    int m_out;                      // the program's pipe
    SANE_Parameters m_params;       // the frame
    std::vector<uint8_t> m_row;     // one row as 8-bit samples
    std::vector<uint8_t> m_pending; // rows not yet sent
};

// One channel of a three-pass scan, held whole.
class PlaneSink : public FrameSink {
public:
    PlaneSink(const SANE_Parameters& p, std::vector<uint8_t>& plane) : m_params(p), m_plane(plane)
    {
        m_plane.clear();
        m_row.resize(std::size_t(p.pixels_per_line));
    }
    bool line(const uint8_t* bytes) override
    {
        to_8bit(m_params, bytes, m_row.data());
        m_plane.insert(m_plane.end(), m_row.begin(), m_row.end());
        return true;
    }

private:
    SANE_Parameters m_params;      // the frame
    std::vector<uint8_t>& m_plane; // the channel's rows
    std::vector<uint8_t> m_row;    // one row as 8-bit samples
};

bool send_fault(int out, FaultKind kind, const std::string& text)
{
    return sane_wire::send_coded(out, Kind::Fault, static_cast<uint32_t>(kind), text);
}

// The end of a frame told to the program; true when the scan goes on.
bool frame_went_on(int out, const FrameEnd& end, bool& ok)
{
    switch (end.what) {
    case FrameEnd::What::Whole: return true;
    case FrameEnd::What::Fault: ok = send_fault(out, FaultKind::Device, end.text); return false;
    case FrameEnd::What::NoDocs: ok = send_fault(out, FaultKind::NoDocs, end.text); return false;
    case FrameEnd::What::Cancelled:
    case FrameEnd::What::Gone: ok = false; return false;
    }
    return false;
}

SANE_Status start(SANE_Handle h, CancelState& cancel)
{
    std::lock_guard<std::mutex> guard(cancel.device);
    if (cancel.cancelled)
        return SANE_STATUS_CANCELLED;
    return sane_start(h);
}

// The three frames of a three-pass device, after the first (`p`) has
// started; the rows go out as RGB once all three are in.
bool three_pass(SANE_Handle h, SANE_Parameters p, int out, CancelState& cancel)
{
    std::vector<uint8_t> planes[3];
    bool seen[3] = {false, false, false};
    bool ok = true;
    for (;;) {
        const unsigned c = p.format == SANE_FRAME_RED ? 0 : p.format == SANE_FRAME_GREEN ? 1 : 2;
        PlaneSink sink(p, planes[c]);
        if (!frame_went_on(out, read_frame(h, p, cancel, sink, seen[0] || seen[1] || seen[2]), ok))
            return ok;
        seen[c] = true;
        if (p.last_frame)
            break;
        const SANE_Status st = start(h, cancel);
        SANE_Parameters next{};
        if (cancel.cancelled)
            return false;
        if (st != SANE_STATUS_GOOD)
            return send_fault(out, FaultKind::Device, sane_strstatus(st));
        if (sane_get_parameters(h, &next) != SANE_STATUS_GOOD || !usable(next) || !single_channel(next.format) ||
            next.pixels_per_line != p.pixels_per_line)
            return send_fault(out, FaultKind::Device, "the device's frames do not fit together");
        p = next;
    }
    if (!seen[0] || !seen[1] || !seen[2])
        return send_fault(out, FaultKind::Device, "the device sent no frame of a channel");
    const std::size_t width = std::size_t(p.pixels_per_line);
    const std::size_t rows = std::min({planes[0].size(), planes[1].size(), planes[2].size()}) / width;
    std::vector<uint8_t> pending;
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t k = 0; k < width; ++k)
            for (unsigned c = 0; c < 3; ++c)
                pending.push_back(planes[c][r * width + k]);
        if (pending.size() < sane_wire::ROWS_BYTES && r + 1 < rows)
            continue;
        if (!sane_wire::send(out, Kind::Rows, pending.data(), pending.size()))
            return false;
        pending.clear();
    }
    return sane_wire::send(out, Kind::Done);
}

// After sane_start(): the parameters, Started, and the frames.
bool read_scan(SANE_Handle h, sane_wire::ScanStart start_message, int out, CancelState& cancel)
{
    SANE_Parameters p{};
    if (sane_get_parameters(h, &p) != SANE_STATUS_GOOD || !usable(p))
        return send_fault(out, FaultKind::Device, "the device's scan parameters cannot be used");
    start_message.pixels_per_line = static_cast<uint32_t>(p.pixels_per_line);
    start_message.channels = p.format == SANE_FRAME_GRAY ? 1 : 3;
    start_message.lines = p.lines > 0 ? p.lines : -1;
    if (!sane_wire::send(out, Kind::Started, &start_message, sizeof start_message))
        return false;
    if (single_channel(p.format))
        return three_pass(h, p, out, cancel);
    RowSender sink(out, p);
    bool ok = true;
    if (!frame_went_on(out, read_frame(h, p, cancel, sink, false), ok))
        return ok;
    return sane_wire::send(out, Kind::Done);
}

} // namespace

bool run_scan(SANE_Handle h, const sane_wire::ScanRequest& request, const std::vector<UserOption>& options, int out,
              CancelState& cancel)
{
    std::string status;
    sane_wire::ScanStart start_message;
    if (!set_scan_options(h, request, status) || !set_user_options(h, options, status) ||
        !read_back_geometry(h, request, start_message, status))
        return send_fault(out, FaultKind::Device, status);
    if (start_message.blank != 0)
        return sane_wire::send(out, Kind::Started, &start_message, sizeof start_message) &&
               sane_wire::send(out, Kind::Done);
    const SANE_Status st = start(h, cancel);
    if (cancel.cancelled)
        return false;
    if (st != SANE_STATUS_GOOD) {
        const FaultKind kind = st == SANE_STATUS_NO_DOCS ? FaultKind::NoDocs : FaultKind::Device;
        return send_fault(out, kind, sane_strstatus(st));
    }
    const bool ok = read_scan(h, start_message, out, cancel);
    {
        // The scan is over (or given up): the device is ready for the next.
        std::lock_guard<std::mutex> guard(cancel.device);
        sane_cancel(h);
    }
    return ok && !cancel.cancelled;
}

} // namespace vantu::sane_helper
