// A whole scan inside the test process: a virtual PC-98 in simulated time with
// the scanner model on its bus, installed as the machine seam, temporary
// directories for the banks and the output, the console stream captured, and
// the port writes recorded.
//
// Typical use:
//   write_ppm(picture_path, noise_picture(400, 640, 1)); // the step's dot grid
//   ScanMachine m("sim:" + picture_path);          // or with ",stall=N", keys "WAIT:5 ESC"
//   ScanJob job(QUALITY_HIGH, TONE_COLOUR, FORMAT_BMP, 37, 21, 4000, 4000);
//   int16_t r = job.plan_and_scan();               // storage_plan, then scan_run
//   std::vector<uint8_t> file = read_whole_file(job.output.file_name);
#pragma once

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bed_pictures.h"
#include "forwarding_seam.h"
#include "run_program.h"
#include "host/console.h"
#include "host/host_settings.h"
#include "jx100/scanner_model.h"
#include "machine/keyboard.h"
#include "machine/pc98_machine.h"
#include "machine/seam.h"
#include "src/banks/storage_plan.h"
#include "src/driver/scan_settings.h"
#include "src/scan/scan_run.h"

namespace vantu::testing {

// A bed picture: red, green, blue per dot, top line first.
struct Picture : jx100::BedPicture {
    // A picture whose every dot and channel looks different, the same for the same seed.
    static Picture noise(uint32_t w, uint32_t h, uint32_t seed) { return Picture{noise_picture(w, h, seed)}; }
};

// Writes the picture as an 8-bit RGB PNG; throws when it cannot.
inline void write_png(const std::string& path, const jx100::BedPicture& picture)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = picture.width;
    image.height = picture.height;
    image.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&image, path.c_str(), 0, picture.rgb.data(), 0, nullptr))
        throw std::runtime_error("cannot write " + path);
}

// The whole file, or an empty vector when it cannot be read.
inline std::vector<uint8_t> read_whole_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One thing the program did at the seam, in order: a port write or a key poll.
struct SeamEvent {
    enum Kind { PortWrite, KeyPoll } kind; // what happened
    uint16_t port = 0;                     // port address (PortWrite)
    uint8_t value = 0;                     // byte written (PortWrite)
};

// The seam the program sees: the virtual PC-98, with every port write and every
// keyboard poll (INT 18h function 05h) recorded.
class TracingSeam final : public ForwardingSeam {
public:
    explicit TracingSeam(machine::Pc98Machine& m) : ForwardingSeam(m) {}
    uint8_t in8(uint16_t port) override
    {
        if (m_on_read && port == m_on_read_port)
            std::exchange(m_on_read, nullptr)();
        return m_to.in8(port);
    }
    void out8(uint16_t port, uint8_t value) override
    {
        m_events.push_back({SeamEvent::PortWrite, port, value});
        m_to.out8(port, value);
    }
    void int18(machine::BiosRegs& regs) override
    {
        if ((regs.ax >> 8) == 0x05)
            m_events.push_back({SeamEvent::KeyPoll});
        m_to.int18(regs);
    }

    // Runs `fn` once, just before the program next reads `port` (8 bits): to
    // press keys while the program waits, for instance.
    void once_on_read(uint16_t port, std::function<void()> fn)
    {
        m_on_read_port = port;
        m_on_read = std::move(fn);
    }

    const std::vector<SeamEvent>& events() const { return m_events; }
    // The bytes written to one port, in order.
    std::vector<uint8_t> bytes_to(uint16_t port) const
    {
        std::vector<uint8_t> out;
        for (const auto& e : m_events)
            if (e.kind == SeamEvent::PortWrite && e.port == port)
                out.push_back(e.value);
        return out;
    }
    // For each key poll, how many times `value` was written to `port` since the
    // poll before it (or since the start, for the first poll).
    std::vector<unsigned> writes_between_polls(uint16_t port, uint8_t value) const
    {
        std::vector<unsigned> counts;
        unsigned n = 0;
        for (const auto& e : m_events) {
            if (e.kind == SeamEvent::KeyPoll) {
                counts.push_back(n);
                n = 0;
            } else if (e.port == port && e.value == value) {
                ++n;
            }
        }
        return counts;
    }

private:
    std::vector<SeamEvent> m_events;  // port writes and key polls, in order
    uint16_t m_on_read_port = 0;      // the port whose next read runs m_on_read
    std::function<void()> m_on_read;  // run once before that read
};

// The virtual PC-98 with a scanner, installed as the seam for its lifetime, and
// the console stream captured (console charset: UTF-8).
class ScanMachine {
public:
    // `scanner` is a VANTU_SCANNER value ("sim", "sim:PATH,stall=N", "none", ...);
    // `keys` a key script (VANTU_KEYS words). Throws when either is refused.
    explicit ScanMachine(const std::string& scanner, const std::string& keys = "")
    {
        auto options = host::parse_scanner_setting(scanner);
        if (!options)
            throw std::runtime_error("scanner setting refused: " + scanner);
        machine::MachineOptions mo;
        mo.time = machine::RetraceClock::Mode::Simulated;
        mo.key_script = keys;
        mo.end_when_script_done = false;
        m_machine = std::make_unique<machine::Pc98Machine>(mo);
        std::string error;
        m_scanner = jx100::attach_scanner(*options, m_machine->bus(), m_machine->clock(), error);
        if (!error.empty())
            throw std::runtime_error("bed picture not read: " + error);
        m_seam = std::make_unique<TracingSeam>(*m_machine);
        machine::install_seam(m_seam.get());
        m_sink = host::add_console_sink([this](std::string_view bytes) { m_console.append(bytes); });
    }
    ~ScanMachine()
    {
        host::remove_console_sink(m_sink);
        machine::install_seam(nullptr);
    }
    ScanMachine(const ScanMachine&) = delete;
    ScanMachine& operator=(const ScanMachine&) = delete;

    machine::Pc98Machine& machine() { return *m_machine; }
    TracingSeam& ports() { return *m_seam; }
    // Everything written to the console so far.
    const std::string& console() const { return m_console; }
    // The 4-bit pixel value of screen dot (x, y) in the graphics planes.
    uint8_t screen_dot(unsigned x, unsigned y)
    {
        uint8_t v = 0;
        for (unsigned k = 0; k < machine::plane_count; ++k)
            if (m_machine->plane(k)[80 * y + x / 8] & (0x80 >> (x % 8)))
                v = static_cast<uint8_t>(v | (1u << k));
        return v;
    }

private:
    std::unique_ptr<machine::Pc98Machine> m_machine;      // the virtual PC-98
    std::unique_ptr<jx100::ScannerDevice> m_scanner;      // the scanner on its bus
    std::unique_ptr<TracingSeam> m_seam;                // what the program sees
    std::string m_console;                                // the captured console stream
    int m_sink = -1;                                      // console sink handle
};

// The records the driver hands to the storage plan and the scan run, with a
// temporary directory for the banks and the output file.
struct ScanJob {
    TempDir dir;                   // banks and output live here
    ScanMode mode;                 // quality, loop, flags, offsets, depth, channels
    ImageGeometry geometry;        // size and resolutions (dots per metre)
    PreviewView view;              // live display, as the driver sets it for a scan
    OutputSpec output;             // format, tone, name, temporary directories

    // A job as the options would set it. quality: QUALITY_HIGH ("qh") or
    // QUALITY_FAST ("qv"); tone: TONE_COLOUR, TONE_GREY (one pass) or
    // TONE_GREY_THREE; format FORMAT_BMP or FORMAT_RAW with extension ".RGB" or ".Q0".
    ScanJob(uint16_t quality, uint16_t tone, uint16_t format, uint16_t width, uint16_t height, uint32_t x_res,
            uint32_t y_res, const std::string& extension = "")
    {
        mode.quality_code = quality;
        mode.loop_type = quality == QUALITY_HIGH ? LOOP_HIGH : LOOP_NORMAL;
        mode.scan_channels = tone == TONE_GREY ? 1 : 3;
        geometry.width = width;
        geometry.height = height;
        geometry.bytes_per_pixel = tone == TONE_COLOUR ? 3 : 1;
        geometry.x_res_unit = 0;
        geometry.x_res = x_res;
        geometry.y_res_unit = 0;
        geometry.y_res = y_res;
        output.format = format;
        output.tone = tone;
        output.channels = static_cast<uint8_t>(mode.scan_channels);
        output.extension = !extension.empty() ? extension : format == FORMAT_BMP ? ".BMP" : ".RGB";
        output.file_name = dir / ("SCAN" + output.extension);
        output.cluster_bytes = 4096;
        for (auto& t : output.temp_dir)
            t = dir.path() + "/";
        view.blocks_per_band = width < 640 ? static_cast<uint16_t>(width / 8) : 80;
        view.bands = height < 400 ? static_cast<uint16_t>(height / 8) : 50;
    }

    // The storage plan, then the scan run (as the driver calls them). The plan
    // must succeed; returns the scan run's result.
    int16_t plan_and_scan()
    {
        PlanResult plan = storage_plan(output, geometry);
        if (plan != PLAN_OK)
            throw std::runtime_error("storage plan refused: " + std::to_string(plan));
        return scan_run(ScannerPorts{}.status_port, ScannerPorts{}.data_port, mode, geometry, view, output,
                        "読み取り中です.");
    }

    // The files left in the job's directory (bank files after a cancel, the output).
    std::vector<std::string> files() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// The records the trial read hands to the scan run: the whole bed at step 400,
// one scanner dot per pixel, depth 6, nearest dot, drawn up the screen, nothing stored.
struct TrialRecords {
    ScanMode mode;
    ImageGeometry geometry;
    PreviewView view;
    OutputSpec output;

    TrialRecords()
    {
        mode.quality_code = QUALITY_TRIAL;
        mode.loop_type = LOOP_NORMAL;
        mode.data_depth = 6;
        mode.scan_channels = 1;
        geometry.width = 400;
        geometry.height = 640;
        geometry.bytes_per_pixel = 1;
        view.orientation = 4;
        view.input_levels = 64;
        view.blocks_per_band = 50;
        view.bands = 80;
        output.format = FORMAT_NONE;
        output.channels = 1;
    }

    int16_t scan() const
    {
        return scan_run(ScannerPorts{}.status_port, ScannerPorts{}.data_port, mode, geometry, view, output,
                        "\e[5m試し読み中です.\e[0m");
    }
};

} // namespace vantu::testing
