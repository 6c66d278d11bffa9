// The SANE device as the bed: opening, the options, one device scan per pass,
// rows read as they come.
#include "jx100/sane_bed.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>

#include <sane/saneopts.h>

#include "host/exit.h"

namespace vantu::jx100 {

namespace {

constexpr uint8_t WHITE = 0xFF;
constexpr auto READER_START = std::chrono::milliseconds(200); // a device reader's own start, at most

// A device option's numeric value (INT or FIXED, first element); nullopt for other types.
std::optional<double> number_of(const SANE_Option_Descriptor& d, SANE_Word w)
{
    if (d.type == SANE_TYPE_INT)
        return static_cast<double>(w);
    if (d.type == SANE_TYPE_FIXED)
        return SANE_UNFIX(w);
    return std::nullopt;
}

SANE_Word word_of(const SANE_Option_Descriptor& d, double v)
{
    if (d.type == SANE_TYPE_FIXED)
        return SANE_FIX(v);
    return static_cast<SANE_Word>(std::llround(v));
}

// How a wanted value is brought onto the values an option offers.
enum class Pick {
    Down, // the largest offered at or below, else the smallest
    Up,   // the smallest offered at or above, else the largest
};

// The value of option `d` that `pick` makes of `want`.
double offered(const SANE_Option_Descriptor& d, double want, Pick pick)
{
    if (d.constraint_type == SANE_CONSTRAINT_RANGE && d.constraint.range != nullptr) {
        const SANE_Range& r = *d.constraint.range;
        const double lo = *number_of(d, r.min);
        const double hi = *number_of(d, r.max);
        const double q = *number_of(d, r.quant);
        if (want <= lo)
            return lo;
        if (want >= hi)
            return hi;
        if (q <= 0)
            return d.type == SANE_TYPE_INT ? (pick == Pick::Down ? std::floor(want) : std::ceil(want)) : want;
        const double steps = (want - lo) / q;
        const double k = pick == Pick::Down ? std::floor(steps + 1e-9) : std::ceil(steps - 1e-9);
        return std::clamp(lo + k * q, lo, hi);
    }
    if (d.constraint_type == SANE_CONSTRAINT_WORD_LIST && d.constraint.word_list != nullptr) {
        const SANE_Word* list = d.constraint.word_list;
        std::optional<double> best;
        std::optional<double> extreme;
        for (SANE_Word i = 1; i <= list[0]; ++i) {
            const double v = *number_of(d, list[i]);
            if (pick == Pick::Down) {
                if (v <= want && (!best || v > *best))
                    best = v;
                if (!extreme || v < *extreme)
                    extreme = v;
            } else {
                if (v >= want && (!best || v < *best))
                    best = v;
                if (!extreme || v > *extreme)
                    extreme = v;
            }
        }
        return best ? *best : extreme ? *extreme : want;
    }
    if (d.type == SANE_TYPE_INT)
        return pick == Pick::Down ? std::floor(want) : std::ceil(want);
    return want;
}

// The signals that end a run through its cleanup (host/exit.h), held back
// while a device's reader starts.
constexpr int RUN_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
// Those and SIGPIPE (ignored by the run), whose handling backends change:
// SANE's thread helper sets SIGPIPE to its default when a reader thread ends.
constexpr int KEPT_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

bool lower_contains(const std::string& text, const char* word)
{
    std::string lower = text;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find(word) != std::string::npos;
}

// The rows of one device scan, as sane_read() delivers them.
class SanePass : public LineSource {
public:
    SanePass(SaneBed& bed, const SourceGeometry& geometry, const SANE_Parameters& p, int select_fd)
        : m_bed(bed), m_geometry(geometry), m_params(p), m_select_fd(select_fd)
    {
        m_bytes.resize(static_cast<std::size_t>(std::max(p.bytes_per_line, 1)));
        m_rgb.assign(std::size_t{geometry.x.pixels} * 3, WHITE);
    }
    ~SanePass() override
    {
        m_bed.cancel();
        m_bed.release_run_signals();
    }

    const SourceGeometry& geometry() const override { return m_geometry; }
    bool failed() const override { return m_failed; }

    const uint8_t* next_row() override
    {
        if (m_done)
            return nullptr;
        if (!read_line()) {
            m_done = true;
            m_bed.cancel();
            m_bed.release_run_signals();
            return nullptr;
        }
        convert();
        return m_rgb.data();
    }

private:
    // Reads one whole line of bytes; false at the end of the frame or on a fault.
    bool read_line()
    {
        using Clock = std::chrono::steady_clock;
        m_bed.keep_signal_handlers();
        const auto limit = std::chrono::seconds(m_bed.timeout_seconds());
        auto last_data = Clock::now();
        std::size_t have = 0;
        while (have < m_bytes.size()) {
            host::check_interrupt();
            SANE_Int got = 0;
            const SANE_Status st = sane_read(m_bed.handle(), m_bytes.data() + have,
                                             static_cast<SANE_Int>(m_bytes.size() - have), &got);
            if (st == SANE_STATUS_EOF)
                return false;
            if (st != SANE_STATUS_GOOD) {
                fail(sane_strstatus(st));
                return false;
            }
            if (got > 0) {
                // The device's reader has started (and done whatever it does to the signals).
                m_bed.data_seen();
                m_bed.release_run_signals();
                have += static_cast<std::size_t>(got);
                last_data = Clock::now();
                continue;
            }
            const auto waited = Clock::now() - last_data;
            if (waited >= std::chrono::seconds(1))
                m_bed.release_run_signals();
            if (waited >= limit) {
                fail("no data from the scanner for " + std::to_string(m_bed.timeout_seconds()) + " seconds");
                return false;
            }
            // Nothing yet: wait for the device without spinning.
            if (m_select_fd >= 0) {
                pollfd fd{m_select_fd, POLLIN, 0};
                poll(&fd, 1, 100);
            } else {
                usleep(1000);
            }
        }
        return true;
    }

    void fail(const std::string& text)
    {
        m_failed = true;
        m_bed.fault(text);
    }

    // The line's bytes as red, green, blue per pixel.
    void convert()
    {
        const std::size_t n = m_geometry.x.pixels;
        const uint8_t* b = m_bytes.data();
        const bool rgb = m_params.format == SANE_FRAME_RGB;
        for (std::size_t k = 0; k < n; ++k) {
            uint8_t v[3];
            for (unsigned c = 0; c < 3; ++c) {
                const std::size_t s = rgb ? 3 * k + c : k; // sample index in the line
                if (m_params.depth == 16) {
                    uint16_t w;
                    std::memcpy(&w, b + 2 * s, 2);
                    v[c] = static_cast<uint8_t>(w >> 8);
                } else if (m_params.depth == 1) {
                    const bool bit = (b[s / 8] >> (7 - s % 8)) & 1;
                    // Grey line art: 1 is black; colour: 1 is the channel lit.
                    v[c] = rgb ? (bit ? 0xFF : 0x00) : (bit ? 0x00 : 0xFF);
                } else {
                    v[c] = b[s];
                }
                if (!rgb) {
                    v[1] = v[2] = v[0];
                    break;
                }
            }
            m_rgb[3 * k + 0] = v[0];
            m_rgb[3 * k + 1] = v[1];
            m_rgb[3 * k + 2] = v[2];
        }
    }

    SaneBed& m_bed;               // the device
    SourceGeometry m_geometry;    // where its pixels lie
    SANE_Parameters m_params;     // the frame being read
    int m_select_fd;              // the device's descriptor to wait on, or -1
    std::vector<uint8_t> m_bytes; // one line as the device sends it
    std::vector<uint8_t> m_rgb;   // that line as red, green, blue
    bool m_done = false;          // the frame has ended (or failed)
    bool m_failed = false;        // the device reported a fault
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

} // namespace

std::unique_ptr<SaneBed> SaneBed::open(const std::string& device, const std::vector<host::SaneOption>& options,
                                       uint32_t timeout_seconds, SaneError& error, std::string& name,
                                       std::string& status)
{
    std::unique_ptr<SaneBed> bed(new SaneBed());
    bed->m_options = options;
    bed->m_timeout = timeout_seconds;
    name = device.empty() ? "sane" : device;
    error = SaneError::Open;

    SANE_Int version = 0;
    SANE_Status st = sane_init(&version, nullptr);
    if (st != SANE_STATUS_GOOD) {
        status = sane_strstatus(st);
        return nullptr;
    }
    bed->m_sane_up = true;
    for (std::size_t k = 0; k < std::size(KEPT_SIGNALS); ++k)
        sigaction(KEPT_SIGNALS[k], nullptr, &bed->m_handlers[k]);
    std::string device_name = device;
    if (device_name.empty()) {
        const SANE_Device** list = nullptr;
        st = sane_get_devices(&list, SANE_FALSE);
        if (st != SANE_STATUS_GOOD) {
            status = sane_strstatus(st);
            bed->close();
            return nullptr;
        }
        if (list == nullptr || list[0] == nullptr) {
            status = "no SANE device found";
            bed->close();
            return nullptr;
        }
        device_name = list[0]->name;
        name = device_name;
    }
    st = sane_open(device_name.c_str(), &bed->m_handle);
    if (st != SANE_STATUS_GOOD) {
        bed->m_handle = nullptr;
        status = sane_strstatus(st);
        bed->close();
        return nullptr;
    }
    if (!bed->set_user_options(status)) {
        error = SaneError::Options;
        bed->close();
        return nullptr;
    }
    error = SaneError::None;
    SaneBed* raw = bed.get();
    bed->m_cleanup = host::add_cleanup(host::CleanupStage::Scanner, [raw] { raw->close(); });
    // Told after the display is given back (front ends register theirs later,
    // and a stage runs its newest first).
    bed->m_report = host::add_cleanup(host::CleanupStage::Display, [raw] {
        raw->report_fault();
        std::fflush(stderr);
    });
    return bed;
}

SaneBed::~SaneBed()
{
    close();
    if (m_cleanup != 0)
        host::remove_cleanup(m_cleanup);
    if (m_report != 0)
        host::remove_cleanup(m_report);
    report_fault();
}

void SaneBed::report_fault() const
{
    if (m_fault)
        std::fprintf(stderr, "vantu: SANE: %s\n", m_fault->c_str());
}

void SaneBed::cancel()
{
    if (m_handle != nullptr && !m_closed) {
        if (m_started && !m_data_seen) {
            // Some backends stop their reader threads by asynchronous
            // cancellation, which deadlocks when it strikes while the reader
            // still allocates its buffers (SANE's test backend does so right
            // after sane_start()). A scan ended before any data came gives the
            // reader that moment first.
            const auto since = std::chrono::steady_clock::now() - m_started_at;
            if (since < READER_START)
                std::this_thread::sleep_for(READER_START - since);
        }
        sane_cancel(m_handle);
    }
    m_started = false;
    keep_signal_handlers();
}

void SaneBed::data_seen() { m_data_seen = true; }

void SaneBed::close()
{
    if (m_closed)
        return;
    if (m_handle != nullptr) {
        cancel();
        sane_close(m_handle);
        m_handle = nullptr;
    }
    m_closed = true;
    // SANE is left (its backends unloaded) only when no device scan ever ran.
    // Once one has, a backend may have cancelled its reader thread right in
    // the dynamic loader's work, leaving the loader's lock taken for good: the
    // unloading would then wait for ever. The run ends right after this
    // (without exit handlers), so nothing is lost by leaving them loaded.
    if (m_sane_up && !m_ever_started) {
        sane_exit();
        keep_signal_handlers();
    }
    m_sane_up = false;
}

void SaneBed::keep_signal_handlers()
{
    for (std::size_t k = 0; k < std::size(KEPT_SIGNALS); ++k) {
        struct sigaction now {};
        sigaction(KEPT_SIGNALS[k], nullptr, &now);
        if (now.sa_handler != m_handlers[k].sa_handler)
            sigaction(KEPT_SIGNALS[k], &m_handlers[k], nullptr);
    }
}

void SaneBed::block_run_signals()
{
    if (m_signals_blocked)
        return;
    sigset_t set;
    sigemptyset(&set);
    for (int sig : RUN_SIGNALS)
        sigaddset(&set, sig);
    m_signals_blocked = pthread_sigmask(SIG_BLOCK, &set, &m_old_mask) == 0;
}

void SaneBed::release_run_signals()
{
    keep_signal_handlers();
    if (!m_signals_blocked)
        return;
    m_signals_blocked = false;
    pthread_sigmask(SIG_SETMASK, &m_old_mask, nullptr);
}

void SaneBed::fault(const std::string& text)
{
    if (!m_fault)
        m_fault = text;
}

int SaneBed::option(const char* name) const
{
    if (m_handle == nullptr)
        return -1;
    for (SANE_Int i = 1;; ++i) {
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(m_handle, i);
        if (d == nullptr)
            return -1;
        if (d->name != nullptr && std::strcmp(d->name, name) == 0)
            return SANE_OPTION_IS_ACTIVE(d->cap) ? i : -1;
    }
}

bool SaneBed::set_user_options(std::string& status)
{
    for (const host::SaneOption& o : m_options) {
        int index = -1;
        const SANE_Option_Descriptor* d = nullptr;
        for (SANE_Int i = 1;; ++i) {
            d = sane_get_option_descriptor(m_handle, i);
            if (d == nullptr)
                break;
            if (d->name != nullptr && o.name == d->name) {
                index = i;
                break;
            }
        }
        if (index < 0) {
            status = "unknown option " + o.name;
            return false;
        }
        if (!SANE_OPTION_IS_SETTABLE(d->cap) || !SANE_OPTION_IS_ACTIVE(d->cap)) {
            status = "option " + o.name + " cannot be set now";
            return false;
        }
        // The value in the option's own type.
        std::vector<SANE_Word> words(static_cast<std::size_t>(std::max<SANE_Int>(d->size, 4)) / sizeof(SANE_Word) + 1, 0);
        std::vector<char> text;
        void* value = words.data();
        const std::string& v = o.value;
        bool ok = true;
        switch (d->type) {
        case SANE_TYPE_BOOL:
            if (v == "yes" || v == "true" || v == "on" || v == "1")
                words[0] = SANE_TRUE;
            else if (v == "no" || v == "false" || v == "off" || v == "0")
                words[0] = SANE_FALSE;
            else
                ok = false;
            break;
        case SANE_TYPE_INT:
        case SANE_TYPE_FIXED: {
            // One number, or as many as the option holds separated by ",".
            const std::size_t count = static_cast<std::size_t>(d->size) / sizeof(SANE_Word);
            std::size_t n = 0;
            const char* p = v.c_str();
            while (ok && *p != '\0') {
                char* end = nullptr;
                const double x = std::strtod(p, &end);
                if (end == p || n >= count || !std::isfinite(x) || std::fabs(x) > 2e9)
                    ok = false;
                else
                    words[n++] = word_of(*d, x);
                p = end;
                if (ok && *p == ',')
                    ++p;
                else if (ok && *p != '\0')
                    ok = false;
            }
            ok = ok && (n == 1 || n == count);
            for (std::size_t k = n; ok && k < count; ++k)
                words[k] = words[0];
            break;
        }
        case SANE_TYPE_STRING:
            if (v.size() + 1 > static_cast<std::size_t>(std::max<SANE_Int>(d->size, 0))) {
                ok = false;
                break;
            }
            text.assign(static_cast<std::size_t>(d->size), '\0');
            std::memcpy(text.data(), v.data(), v.size());
            value = text.data();
            break;
        case SANE_TYPE_BUTTON:
            value = nullptr;
            break;
        default:
            ok = false;
            break;
        }
        if (!ok) {
            status = "value " + v + " of option " + o.name + " is not understood";
            return false;
        }
        const SANE_Status st = sane_control_option(m_handle, index, SANE_ACTION_SET_VALUE, value, nullptr);
        if (st != SANE_STATUS_GOOD) {
            status = o.name + "=" + v + ": " + sane_strstatus(st);
            return false;
        }
    }
    return true;
}

bool SaneBed::set_scan_options(const BedWindow& window, bool& empty, DeviceScan& scan, std::string& status)
{
    auto descriptor = [this](int i) { return sane_get_option_descriptor(m_handle, i); };
    auto set = [&](int i, double v) {
        SANE_Word w = word_of(*descriptor(i), v);
        const SANE_Status st = sane_control_option(m_handle, i, SANE_ACTION_SET_VALUE, &w, nullptr);
        if (st != SANE_STATUS_GOOD)
            status = std::string(descriptor(i)->name) + ": " + sane_strstatus(st);
        return st == SANE_STATUS_GOOD;
    };
    auto get = [&](int i) -> std::optional<double> {
        const SANE_Option_Descriptor* d = descriptor(i);
        std::vector<SANE_Word> w(static_cast<std::size_t>(std::max<SANE_Int>(d->size, 4)) / sizeof(SANE_Word) + 1, 0);
        if (sane_control_option(m_handle, i, SANE_ACTION_GET_VALUE, w.data(), nullptr) != SANE_STATUS_GOOD)
            return std::nullopt;
        return number_of(*d, w[0]);
    };

    // Mode: Color where there is one, else Gray.
    if (const int i = option(SANE_NAME_SCAN_MODE); i >= 0) {
        const SANE_Option_Descriptor* d = descriptor(i);
        if (d->type == SANE_TYPE_STRING && d->constraint_type == SANE_CONSTRAINT_STRING_LIST) {
            const char* colour = nullptr;
            const char* grey = nullptr;
            for (const SANE_String_Const* s = d->constraint.string_list; *s != nullptr; ++s) {
                if (!colour && (lower_contains(*s, "color") || lower_contains(*s, "colour")))
                    colour = *s;
                if (!grey && (lower_contains(*s, "gray") || lower_contains(*s, "grey")))
                    grey = *s;
            }
            if (const char* mode = colour ? colour : grey) {
                std::vector<char> text(static_cast<std::size_t>(std::max<SANE_Int>(d->size, 1)), '\0');
                std::strncpy(text.data(), mode, text.size() - 1);
                const SANE_Status st = sane_control_option(m_handle, i, SANE_ACTION_SET_VALUE, text.data(), nullptr);
                if (st != SANE_STATUS_GOOD) {
                    status = std::string("mode: ") + sane_strstatus(st);
                    return false;
                }
            }
        }
    }
    // Depth: 8 bits where offered.
    if (const int i = option(SANE_NAME_BIT_DEPTH); i >= 0) {
        const SANE_Option_Descriptor* d = descriptor(i);
        if (d->type == SANE_TYPE_INT && offered(*d, 8, Pick::Up) == 8 && !set(i, 8))
            return false;
    }
    // Resolution in each direction.
    const double want_x = wanted_x_dpi(window);
    const double want_y = wanted_y_dpi(window);
    int rx = option(SANE_NAME_SCAN_X_RESOLUTION);
    if (rx < 0)
        rx = option(SANE_NAME_SCAN_RESOLUTION);
    const int ry = option(SANE_NAME_SCAN_Y_RESOLUTION);
    if (rx < 0) {
        status = "the device has no resolution option";
        return false;
    }
    const double x_want = ry >= 0 ? want_x : std::max(want_x, want_y);
    if (!set(rx, offered(*descriptor(rx), x_want, Pick::Up)))
        return false;
    if (ry >= 0 && !set(ry, offered(*descriptor(ry), want_y, Pick::Up)))
        return false;
    const std::optional<double> x_dpi = get(rx);
    const std::optional<double> y_dpi = ry >= 0 ? get(ry) : x_dpi;
    if (!x_dpi || !y_dpi || *x_dpi <= 0 || *y_dpi <= 0) {
        status = "the device's resolution cannot be read";
        return false;
    }
    scan.x_dpi = *x_dpi;
    scan.y_dpi = *y_dpi;

    // The window: the whole width, the pass's lines, within what the device reaches.
    const int tl_x = option(SANE_NAME_SCAN_TL_X);
    const int tl_y = option(SANE_NAME_SCAN_TL_Y);
    const int br_x = option(SANE_NAME_SCAN_BR_X);
    const int br_y = option(SANE_NAME_SCAN_BR_Y);
    const BedSpan span = pass_span(window);
    empty = span.bottom_mm <= span.top_mm;
    if (tl_x < 0 || tl_y < 0 || br_x < 0 || br_y < 0) {
        // A device without a window scans what it scans, from its origin.
        scan.left_mm = 0;
        scan.top_mm = 0;
        return true;
    }
    // Lengths in the options' own units (mm, or pixels at the resolution).
    auto to_unit = [&](int i, double mm, double dpi) {
        return descriptor(i)->unit == SANE_UNIT_PIXEL ? mm * dpi / MM_PER_INCH : mm;
    };
    auto to_mm = [&](int i, double v, double dpi) {
        return descriptor(i)->unit == SANE_UNIT_PIXEL ? v * MM_PER_INCH / dpi : v;
    };
    auto place = [&](int i, double mm, double dpi, Pick pick) {
        return set(i, offered(*descriptor(i), to_unit(i, mm, dpi), pick));
    };
    // Devices count the whole pixels inside the window, so it reaches one pixel
    // further than the pass needs: the last dots are then the device's own.
    const double pixel_x = MM_PER_INCH / scan.x_dpi;
    const double pixel_y = MM_PER_INCH / scan.y_dpi;
    // The far corner first at its largest, so that no step makes an inverted window.
    if (!place(br_x, 1e9, scan.x_dpi, Pick::Up) || !place(br_y, 1e9, scan.y_dpi, Pick::Up) ||
        !place(tl_x, 0, scan.x_dpi, Pick::Down) || !place(tl_y, span.top_mm, scan.y_dpi, Pick::Down) ||
        !place(br_x, BED_WIDTH_MM + pixel_x, scan.x_dpi, Pick::Up) ||
        !place(br_y, std::max(span.bottom_mm, span.top_mm) + pixel_y, scan.y_dpi, Pick::Up))
        return false;
    const std::optional<double> left = get(tl_x);
    const std::optional<double> top = get(tl_y);
    const std::optional<double> bottom = get(br_y);
    if (!left || !top || !bottom) {
        status = "the device's scan window cannot be read";
        return false;
    }
    scan.left_mm = to_mm(tl_x, *left, scan.x_dpi);
    scan.top_mm = to_mm(tl_y, *top, scan.y_dpi);
    // Nothing of the pass within the device's reach.
    if (to_mm(br_y, *bottom, scan.y_dpi) <= scan.top_mm || scan.top_mm >= span.bottom_mm)
        empty = true;
    return true;
}

std::unique_ptr<LineSource> SaneBed::begin_pass(const BedWindow& window)
{
    if (m_closed || m_handle == nullptr)
        return nullptr;
    sane_cancel(m_handle);
    std::string status;
    bool empty = false;
    DeviceScan scan;
    if (!set_user_options(status) || !set_scan_options(window, empty, scan, status)) {
        fault(status);
        return nullptr;
    }
    if (empty)
        return std::make_unique<BlankPass>(window);
    // Held back while the device's reader starts, so that none arrives while
    // a backend has them at their defaults (released with the first data).
    block_run_signals();
    // A pass that cannot go on: the device's scan ends, the signals go through.
    auto give_up = [this](const std::string& text) -> std::unique_ptr<LineSource> {
        fault(text);
        cancel();
        release_run_signals();
        return nullptr;
    };
    m_started = true;
    m_ever_started = true;
    m_data_seen = false;
    m_started_at = std::chrono::steady_clock::now();
    const SANE_Status st = sane_start(m_handle);
    keep_signal_handlers();
    if (st != SANE_STATUS_GOOD)
        return give_up(sane_strstatus(st));
    SANE_Parameters p{};
    if (sane_get_parameters(m_handle, &p) != SANE_STATUS_GOOD || p.pixels_per_line <= 0 || p.bytes_per_line <= 0 ||
        (p.depth != 1 && p.depth != 8 && p.depth != 16))
        return give_up("the device's scan parameters cannot be used");
    const std::size_t channels = p.format == SANE_FRAME_RGB ? 3 : 1;
    const std::size_t needed = p.depth == 1 ? (std::size_t(p.pixels_per_line) * channels + 7) / 8
                                            : std::size_t(p.pixels_per_line) * channels * std::size_t(p.depth / 8);
    if (needed > static_cast<std::size_t>(p.bytes_per_line))
        return give_up("the device's scan parameters cannot be used");
    scan.pixels_per_line = static_cast<uint32_t>(p.pixels_per_line);
    scan.rows = p.lines > 0 ? static_cast<uint32_t>(p.lines) : std::numeric_limits<uint32_t>::max();
    int select_fd = -1;
    if (sane_set_io_mode(m_handle, SANE_TRUE) == SANE_STATUS_GOOD) {
        SANE_Int fd = -1;
        if (sane_get_select_fd(m_handle, &fd) == SANE_STATUS_GOOD)
            select_fd = fd;
    }
    return std::make_unique<SanePass>(*this, device_geometry(scan, window), p, select_fd);
}

} // namespace vantu::jx100
