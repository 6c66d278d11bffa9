// The framing screen and its key loop.
//
// The loop paces itself on the vertical retrace: while nothing moves it draws one
// step of the outline's animation per displayed frame, and it rewrites the panel
// only in a pass that starts inside a retrace with nothing to recompute.
#include "src/preview/framing.h"

#include <optional>

#include "host/reason.h"
#include "machine/seam.h"
#include "src/driver/message.h"
#include "src/driver/units.h"
#include "src/pc98/display.h"
#include "src/pc98/gdc.h"
#include "src/pc98/keyboard.h"
#include "src/pc98/palette.h"
#include "src/preview/frame_outline.h"
#include "src/preview/panel.h"
#include "src/writers/output_size.h"

namespace vantu {

namespace {

constexpr uint16_t min_length = 256;        // 16 screen dots, 4 mm
constexpr uint16_t ctrl_move_step = 256;    // move and size step with CTRL (16 dots)
constexpr uint16_t zoom_step = 1;           // ROLL-UP / ROLL-DOWN
constexpr uint16_t ctrl_zoom_step = 200;    // with CTRL
constexpr uint16_t zoom_floor = 256;        // zoom of 1000 dots per metre at the x ratio
constexpr uint16_t zoom_ceiling = 16384;    // zoom of 64000 dots per metre at the x ratio
constexpr uint16_t panel_right_column = 62; // the panel's column at the right side
constexpr uint8_t gdc_complement_mode = 0x21;
constexpr uint8_t shift_mask = 0xE9;        // SHIFT and GRPH count; CAPS, KANA, CTRL do not
constexpr PanelRefresh refresh_state_bits = 0x0F00;
constexpr PanelRefresh refresh_sizing = PR_SIZE | PR_LENGTH | PR_CAPACITY;    // 0x13
constexpr PanelRefresh refresh_zoom = PR_SIZE | PR_RESOLUTION | PR_CAPACITY;  // 0x19
constexpr PanelRefresh refresh_reset = 0x7F;                                  // every row
constexpr PanelRefresh refresh_whole = 0xFF;                                  // and the frame
constexpr uint16_t wait_after_switch = 15;  // retraces after TAB, HELP and the set-up

// The resolutions in dots per metre, whatever unit they are held in.
uint32_t x_res_of(const ImageGeometry& g) { return unit_convert(g.x_res_unit, g.x_res, UNIT_DOTS_PER_METRE); }
uint32_t y_res_of(const ImageGeometry& g) { return unit_convert(g.y_res_unit, g.y_res, UNIT_DOTS_PER_METRE); }

// The ScreenState word of the two flags.
ScreenState screen_state(bool dim, bool text_visible)
{
    return static_cast<ScreenState>((dim ? SCREEN_DIM : 0) | (text_visible ? SCREEN_TEXT_VISIBLE : 0));
}

// The zoom range that keeps both resolutions within 1000..64000 dots per metre.
struct ZoomLimits {
    uint16_t min; // lowest zoom value
    uint16_t max; // highest zoom value
};

// The limits for the view's ratio; a ratio of 0 (not reachable from valid
// resolutions) is taken as 1 rather than divided by.
ZoomLimits zoom_limits(const FramingView& view)
{
    uint32_t y_ratio = view.y_ratio != 0 ? view.y_ratio : 1;
    if (view.x_ratio >= y_ratio)
        return {static_cast<uint16_t>(uint32_t{view.x_ratio} * zoom_floor / y_ratio), zoom_ceiling};
    return {zoom_floor, static_cast<uint16_t>(uint32_t{view.x_ratio} * zoom_ceiling / y_ratio)};
}

// Limits of the frame's position and length on the bed, as of the last recompute.
struct FrameLimits {
    uint16_t max_pos_x = 0; // bed width - length x
    uint16_t max_pos_y = 0; // bed length - length y
    uint16_t max_len_x = 0; // bed width - position x
    uint16_t max_len_y = 0; // bed length - position y
};

// The limits for the frame as it is now (16-bit differences, as on the bed).
FrameLimits frame_limits(const FramingView& view, const FrameArea& frame)
{
    FrameLimits l;
    l.max_pos_x = static_cast<uint16_t>(view.bed_width - frame.len_x);
    l.max_pos_y = static_cast<uint16_t>(view.bed_length - frame.len_y);
    l.max_len_x = static_cast<uint16_t>(view.bed_width - frame.pos_x);
    l.max_len_y = static_cast<uint16_t>(view.bed_length - frame.pos_y);
    return l;
}

// Width and height in pixels from the frame's lengths and the resolutions.
void compute_size(ImageGeometry& geometry, const FrameArea& frame)
{
    geometry.width = len_to_pixels(frame.len_x, static_cast<uint16_t>(x_res_of(geometry)));
    geometry.height = len_to_pixels(frame.len_y, static_cast<uint16_t>(y_res_of(geometry)));
}

// The frame's start offsets in pixels, into the scan mode.
void write_start_offsets(ScanMode* mode, const ImageGeometry& geometry, const FrameArea& frame)
{
    mode->start_x = len_to_pixels(frame.pos_x, static_cast<uint16_t>(x_res_of(geometry)));
    mode->start_y = len_to_pixels(frame.pos_y, static_cast<uint16_t>(y_res_of(geometry)));
}

} // namespace

uint16_t clamp_range(uint16_t v, uint16_t lo, uint16_t hi)
{
    if (static_cast<int16_t>(v) < static_cast<int16_t>(lo))
        return lo;
    if (v > hi)
        return hi;
    return v;
}

uint16_t len_to_pixels(uint16_t length, uint16_t resolution)
{
    return static_cast<uint16_t>(uint32_t{length} * resolution / 64000);
}

int16_t framing_run(uint32_t free_space, ScanMode* mode, ImageGeometry* geometry, FrameArea* frame, OutputSpec* output)
{
    FramingView view;
    uint32_t x_res = x_res_of(*geometry);
    uint32_t y_res = y_res_of(*geometry);
    view.zoom = static_cast<uint16_t>(x_res * 2048 / 8000);
    // A zero x resolution never gets past the option checks; it is taken as
    // equal to y rather than divided by.
    view.y_ratio = x_res != 0 ? y_res * 8000 / x_res : view.x_ratio;
    view.free_space = free_space;

    pal_load(GreyPalette);
    raw_write_console("\e[>1h\e[>5h");

    int16_t result = framing_loop(geometry, &view, frame, output) != 0 ? -1 : 0;

    write_start_offsets(mode, *geometry, *frame);

    raw_write_console("\e[>1l\e[>5l\e*");
    return result;
}

uint32_t framing_take(ScanMode* mode, ImageGeometry* geometry, const FrameArea& frame, OutputSpec* output)
{
    compute_size(*geometry, frame);
    write_start_offsets(mode, *geometry, frame);
    return output_size(*geometry, *output);
}

std::string room_reason(uint32_t needed, uint32_t free_space)
{
    return "the picture needs " + std::to_string(needed) + " bytes, its drives have " + std::to_string(free_space) +
           " free (a smaller frame or resolution, or more room)";
}

int16_t framing_loop(ImageGeometry* geometry, FramingView* view, FrameArea* frame, OutputSpec* output)
{
    // HOME/CLR goes back to these.
    const ImageGeometry entry_geometry = *geometry;
    const FrameArea entry_frame = *frame;
    const uint16_t entry_zoom = view->zoom;

    const ZoomLimits zoom = zoom_limits(*view);
    compute_size(*geometry, *frame);

    PanelRefresh refresh = refresh_state_bits; // over capacity until the first check
    PanelPlace place;
    bool dim = false;
    bool text_visible = true;

    screen_switch(screen_state(dim, text_visible));
    gdc_init_draw_flag();
    gdc_command(gdc_complement_mode);
    panel_draw(refresh_whole, frame, geometry, &place, output);
    gdc_wait_vsyncs(wait_after_switch);
    kbd_reset();

    FrameOutline outline;
    FrameLimits limits;
    bool recompute = true;
    uint32_t size = 0; // the output size as of the last recompute
    int dy = 1; // the frame counts as moved on entry: the first pass places the outline
    int dx = 0;
    std::optional<int16_t> result;

    while (!result) {
        if (recompute) {
            limits = frame_limits(*view, *frame);
            compute_size(*geometry, *frame);
            size = output_size(*geometry, *output);
            if (size > view->free_space)
                refresh |= PR_OVER_CAPACITY | PR_CAPACITY;
            else
                refresh &= static_cast<PanelRefresh>(~PR_OVER_CAPACITY);
            recompute = false;
        } else if (machine::IoPort{GDC_STATUS}.in<uint8_t>() & GDC_VSYNC) {
            panel_draw(refresh, frame, geometry, &place, output);
            refresh &= refresh_state_bits;
        }

        if (dy != 0 || dx != 0) {
            if (outline.drawn())
                outline.erase();
            outline.place(*frame);
        } else {
            outline.advance();
        }

        uint16_t key = kbd_poll_scan_code();
        uint16_t shift = kbd_shift_state();
        dy = dx = 0;
        int dz = 0;

        switch (key) {
        case SCAN_UP: dy = 1; break;
        case SCAN_DOWN: dy = -1; break;
        case SCAN_RIGHT: dx = 1; break;
        case SCAN_LEFT: dx = -1; break;
        case SCAN_ROLLUP: dz = 1; break;
        case SCAN_ROLLDOWN: dz = -1; break;
        case SCAN_INS:
            dim = !dim;
            screen_switch(screen_state(dim, text_visible));
            break;
        case SCAN_DEL:
            text_visible = !text_visible;
            screen_switch(screen_state(dim, text_visible));
            break;
        case SCAN_TAB:
            place.side = place.side != 0 ? 0 : 1;
            text_visible = true;
            screen_switch(screen_state(dim, text_visible));
            place.column = place.side != 0 ? 1 : panel_right_column;
            place.row = 1;
            refresh |= refresh_whole;
            gdc_wait_vsyncs(wait_after_switch);
            kbd_reset();
            break;
        case SCAN_HOME:
            *frame = entry_frame;
            *geometry = entry_geometry;
            view->zoom = entry_zoom;
            refresh |= refresh_reset;
            recompute = true;
            dy = 1; // the next pass erases the outline and places it anew
            continue;
        case SCAN_HELP:
            help_show(screen_state(dim, text_visible));
            gdc_wait_vsyncs(wait_after_switch);
            kbd_reset();
            break;
        case SCAN_RETURN:
            if (!(refresh & PR_OVER_CAPACITY))
                result = 0;
            else
                host::reason_line("Return refused: " + room_reason(size, view->free_space));
            break;
        case SCAN_ESC: result = -1; break;
        default: break;
        }
        if (result)
            break;

        if (dy != 0 || dx != 0) {
            uint16_t step = (shift & SHIFT_CTRL) ? ctrl_move_step : view->step;
            uint16_t step_x = static_cast<uint16_t>(dy * step);
            uint16_t step_y = static_cast<uint16_t>(dx * step);
            if ((shift & shift_mask) == SHIFT_SHIFT) {
                frame->len_x = clamp_range(static_cast<uint16_t>(frame->len_x + step_x), min_length, limits.max_len_x);
                frame->len_y = clamp_range(static_cast<uint16_t>(frame->len_y + step_y), min_length, limits.max_len_y);
                refresh |= refresh_sizing;
            } else {
                frame->pos_x = clamp_range(static_cast<uint16_t>(frame->pos_x + step_x), 0, limits.max_pos_x);
                frame->pos_y = clamp_range(static_cast<uint16_t>(frame->pos_y + step_y), 0, limits.max_pos_y);
                refresh |= PR_START;
            }
            recompute = true;
        }

        if (dz != 0) {
            uint16_t step = (shift & SHIFT_CTRL) ? ctrl_zoom_step : zoom_step;
            view->zoom = clamp_range(static_cast<uint16_t>(view->zoom + dz * step), zoom.min, zoom.max);
            geometry->x_res = uint32_t{view->x_ratio} * view->zoom / 2048;
            geometry->y_res = view->y_ratio * view->zoom / 2048;
            refresh |= refresh_zoom;
            recompute = true;
        }
    }

    screen_switch(screen_state(true, true));
    disp_text_on();
    outline.erase();
    gdc_wait_idle();
    return *result;
}

} // namespace vantu
