// The trial read: a quick scan of the whole bed at 400 dots per 10 cm, one
// channel, painted into the graphics planes by the live display and stored
// nowhere. Its picture is what the framing screen works over.
#include "src/driver/trial_read.h"

#include "host/charset.h"
#include "src/driver/scan_settings.h"
#include "src/driver/units.h"
#include "src/pc98/vram.h"
#include "src/scan/scan_run.h"

namespace vantu {

namespace {

constexpr uint16_t trial_resolution = 4000; // dots per metre, both axes
constexpr uint16_t bed_dots = 400;          // dots across the bed at that resolution
constexpr uint16_t bed_lines = 640;         // lines along the bed

} // namespace

int16_t trial_read(uint16_t preview_fill, uint16_t status_port, uint16_t data_port)
{
    const bool fill = preview_fill != 0;

    // Every field not set here is 0; none of them is read on this path.
    ScanMode mode{};
    mode.quality_code = QUALITY_TRIAL;
    mode.loop_type = LOOP_NORMAL;
    mode.mode_flags = 0;
    mode.start_x = 0;
    mode.start_y = 0;
    mode.data_depth = fill ? 6 : 1;
    mode.scan_channels = 1;
    mode.brightness = 0;
    mode.z_mode = 1;

    ImageGeometry geometry{};
    geometry.width = bed_dots;
    geometry.height = bed_lines;
    geometry.bytes_per_pixel = 0;
    geometry.x_res_unit = UNIT_DOTS_PER_METRE;
    geometry.x_res = trial_resolution;
    geometry.y_res_unit = UNIT_DOTS_PER_METRE;
    geometry.y_res = trial_resolution;

    PreviewView view{};
    view.display_flags = 0;        // live display on
    view.orientation = 4;          // scanner lines up the screen, successive lines to the right
    view.dither = fill ? 1 : 0;
    view.display_levels = fill ? 31 : 15;
    view.input_levels = fill ? 64 : 2;
    view.first_block_col = 0;
    view.first_block_row = 0;
    view.blocks_per_band = 50;
    view.bands = 80;

    OutputSpec output{};
    output.format = FORMAT_NONE;   // nothing stored in banks, no file written
    output.tone = 0;
    output.channels = 0;

    vram_clear();
    return scan_run(status_port, data_port, mode, geometry, view, output, host::tx("\e[5m試し読み中です.\e[0m"));
}

} // namespace vantu
