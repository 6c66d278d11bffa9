// Fuzz target: a short scan -- the nearest-dot or the bilinear passes -- against
// a scanner that sends the fuzzer's bytes, with the live display on the
// virtual PC-98 and nothing stored.
//
// The first bytes choose the settings the driver could hand over: the trial
// read's records, or a frame on the bed at resolutions the option checks
// accept, fast or high quality, one or three passes, mirrored or not, the live
// display on or off. The rest is what the scanner sends. Checked: the passes
// end with one of their results.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_scanner.h"
#include "src/preview/framing.h"
#include "src/scan/scan_passes.h"
#include "src/scanner/command_block.h"
#include "src/scanner/handshake.h"

using namespace vantu;

namespace {

constexpr uint32_t max_pixels = 4096; // keeps one input fast

struct Records {
    ScanMode mode;
    ImageGeometry geometry;
    PreviewView view;
    OutputSpec output;
};

// The trial read's records (400 x 640 dots, one pass, 6 or 1 bits).
Records trial_read_records(bool fill)
{
    Records r;
    r.mode = ScanMode{};
    r.mode.quality_code = QUALITY_TRIAL;
    r.mode.loop_type = LOOP_NORMAL;
    r.mode.data_depth = fill ? 6 : 1;
    r.mode.scan_channels = 1;
    r.mode.z_mode = 1;
    r.geometry = ImageGeometry{};
    r.geometry.width = 400;
    r.geometry.height = 640;
    r.view = PreviewView{};
    r.view.orientation = 4;
    r.view.dither = fill ? 1 : 0;
    r.view.display_levels = fill ? 31 : 15;
    r.view.input_levels = fill ? 64 : 2;
    r.view.blocks_per_band = 50;
    r.view.bands = 80;
    r.output = OutputSpec{};
    r.output.channels = 0;
    return r;
}

// A frame length on the bed axis of `extent` that gives about `pixels` pixels.
uint16_t length_for(uint32_t pixels, uint32_t resolution, uint16_t extent)
{
    uint32_t len = (pixels * 64000 + resolution - 1) / resolution;
    return static_cast<uint16_t>(std::clamp<uint32_t>(len, 16, extent));
}

// Settings of a real scan, as the options and the framing screen leave them.
Records scan_records(fuzz::FuzzInput& in, uint8_t choice)
{
    Records r;
    const bool high = choice & 0x02;
    const bool colour = choice & 0x04;
    r.mode.quality_code = high ? QUALITY_HIGH : QUALITY_FAST;
    r.mode.loop_type = high ? LOOP_HIGH : LOOP_NORMAL;
    r.mode.mode_flags = (choice & 0x08) ? MODE_MIRROR : 0;
    r.mode.scan_channels = colour ? 3 : 1;
    r.mode.brightness = in.byte() % 7;
    r.mode.z_mode = in.byte();

    const uint32_t x = in.in_range(254, 64000);
    const uint32_t y = in.in_range(std::max<uint32_t>(254, x / 8), std::min<uint32_t>(64000, x * 8));
    r.geometry.x_res = x;
    r.geometry.y_res = y;
    FrameArea frame;
    frame.len_x = length_for(1 + in.byte() % 64, x, BED_WIDTH);
    frame.len_y = length_for(1 + in.byte() % 64, y, BED_LENGTH);
    frame.pos_x = static_cast<uint16_t>(in.in_range(0, BED_WIDTH - frame.len_x));
    frame.pos_y = static_cast<uint16_t>(in.in_range(0, BED_LENGTH - frame.len_y));
    r.geometry.width = len_to_pixels(frame.len_x, static_cast<uint16_t>(x));
    r.geometry.height = len_to_pixels(frame.len_y, static_cast<uint16_t>(y));
    r.mode.start_x = len_to_pixels(frame.pos_x, static_cast<uint16_t>(x));
    r.mode.start_y = len_to_pixels(frame.pos_y, static_cast<uint16_t>(y));

    r.view = PreviewView{};
    r.view.display_flags = (choice & 0x10) ? 8 : 0;
    if (r.geometry.width < 640)
        r.view.blocks_per_band = static_cast<uint16_t>(r.geometry.width / 8);
    if (r.geometry.height < 400)
        r.view.bands = static_cast<uint16_t>(r.geometry.height / 8);

    r.output = OutputSpec{};
    r.output.tone = colour ? TONE_COLOUR : TONE_GREY;
    r.output.channels = colour ? 3 : 1;
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz::report_program_exit();
    static fuzz::FuzzSeam seam;
    fuzz::FuzzInput in(data, size);
    const uint8_t choice = in.byte();
    Records r = (choice & 0x01) ? scan_records(in, choice) : trial_read_records(choice & 0x02);
    if (r.geometry.width == 0 || r.geometry.height == 0)
        return 0;
    if ((choice & 0x01) && uint32_t{r.geometry.width} * r.geometry.height > max_pixels)
        return 0;

    // What is left of the input is what the scanner sends.
    const std::string sent = in.rest();
    seam.scanner().serve(reinterpret_cast<const uint8_t*>(sent.data()), sent.size());
    scn_set_ports(0x00D0, 0x00D2);

    ScanCommandBlock block;
    ScanRatios ratios;
    scan_parameters(r.mode, r.geometry, &block, &ratios);
    const int16_t result = r.mode.loop_type == LOOP_NORMAL
                               ? scan_loop_normal(r.mode, r.geometry, ratios, r.view, r.output)
                               : scan_loop_high(r.mode, r.geometry, ratios, r.view, r.output);
    if (result != PASSES_DONE && result != PASSES_CANCELLED && result != PASSES_NO_ANSWER)
        fuzz::property_failed("the passes ended with another result");
    return 0;
}
