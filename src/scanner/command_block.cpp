// The scanner command block: step search, ratios, area and the ESC sequence.
#include "src/scanner/command_block.h"

#include <algorithm>

#include "src/driver/units.h"
#include "src/scanner/handshake.h"

namespace vantu {

// Chooses a scanner resolution for each axis, derives the read area and the scanner-to-output
// ratios from it, and sends the result as ESC commands. The table must stay in rising order of t,
// because step_search takes the first entry that is fine enough. Positions matter too: fixed
// quality codes and the STEP_ constants index it directly. scan_parameters fills the block that
// scn_send_parameters later sends, while the ratios stay on the host for resampling.
const std::array<ResolutionStep, 26> ResolutionSteps{{
    {100, 50, 50},   {120, 50, 60},   {140, 50, 70},   {160, 50, 80},   {180, 50, 90},
    {200, 50, 100},  {220, 50, 110},  {240, 50, 120},  {260, 50, 130},  {280, 50, 140},
    {300, 50, 150},  {320, 50, 160},  {340, 50, 170},  {360, 50, 180},  {380, 50, 190},
    {400, 100, 100}, {440, 100, 110}, {480, 100, 120}, {520, 100, 130}, {560, 100, 140},
    {600, 100, 150}, {640, 100, 160}, {680, 100, 170}, {720, 100, 180}, {760, 100, 190},
    {800, 200, 100},
}};

namespace {

// High byte of the quality code: how the searched step is used.
constexpr uint16_t QUALITY_KIND_MASK = 0xFF00;
constexpr uint16_t QUALITY_KIND_FIXED = 0x0000; // the low byte is the step
constexpr uint16_t QUALITY_KIND_HIGH = 0x1000;  // only the steps 400 and 800

// The smallest step whose resolution reaches `dots_per_metre`, else the last.
uint16_t step_search(uint32_t dots_per_metre)
{
    // t counts dots per 10 cm, hence the factor 10. For 2500 dots per metre, 240 falls short
    // (2400) and 260 reaches it (2600), giving step 8.
    for (uint16_t i = 0; i < STEP_LAST; ++i)
        if (10u * ResolutionSteps[i].t >= dots_per_metre)
            return i;
    return STEP_LAST;
}

uint16_t step_for_quality(uint16_t quality_code, uint16_t searched)
{
    switch (quality_code & QUALITY_KIND_MASK) {
    case QUALITY_KIND_FIXED:
        return std::min<uint16_t>(quality_code & 0xFF, STEP_LAST);
    case QUALITY_KIND_HIGH:
        // Step 16 (440) already goes up to 800; everything up to step 15 is scanned at 400.
        return searched > STEP_HIGH_LOW ? STEP_HIGH_HIGH : STEP_HIGH_LOW;
    default:
        return searched;
    }
}

uint32_t divisor(uint16_t v) { return v == 0 ? 1u : v; }

} // namespace

void scan_parameters(ScanMode mode, ImageGeometry geometry, ScanCommandBlock* block, ScanRatios* ratios)
{
    const uint32_t rx = unit_convert(geometry.x_res_unit, geometry.x_res, UNIT_DOTS_PER_METRE);
    const uint32_t ry = unit_convert(geometry.y_res_unit, geometry.y_res, UNIT_DOTS_PER_METRE);
    const uint16_t i = step_for_quality(mode.quality_code, step_search(rx));
    const uint16_t j = step_for_quality(mode.quality_code, step_search(ry));
    const ResolutionStep& sx = ResolutionSteps[i];
    const ResolutionStep& sy = ResolutionSteps[j];

    // Dividing by 10 gives dots per 10 cm, the unit of t. A request of 2500 gives xr 250 against
    // xs 260, so output dot 100 lies at scanner dot 104.
    ratios->xr = static_cast<uint16_t>(rx / 10);
    ratios->yr = static_cast<uint16_t>(ry / 10);
    ratios->xs = sx.t;
    ratios->ys = sy.t;
    const uint32_t ys = ratios->ys;
    const uint32_t yr = divisor(ratios->yr);

    block->x_r = sx.r;
    block->y_r = sy.r;
    block->x_h = sx.h;
    block->y_h = sy.h;
    // The full 10 cm width is read whatever the frame; the x offset is applied later, in the x
    // map.
    block->x_start = 0;
    block->x_count = sx.t;
    // Start and height come in output lines and are scaled to scanner lines: with ys 260 and yr
    // 250, start 50 becomes 52 and height 500 becomes 520 + 1. The added line keeps a quotient of
    // 0 from asking for no lines.
    block->y_start = static_cast<uint16_t>((uint32_t{mode.start_y} * ys) / yr);
    block->y_count = static_cast<uint16_t>((uint32_t{geometry.height} * ys) / yr + 1);

    // The bed's 16 cm in lines of the y step, and what is left after the start.
    const uint16_t bed = static_cast<uint16_t>(((ys * 8) % 65536) / 5);
    // At ys 260 the bed has 260 x 8 / 5 = 416 lines; a start of 52 leaves 364, so a count of 521
    // is cut to 364.
    const uint16_t room = static_cast<uint16_t>(bed - block->y_start);
    if (block->y_count > room)
        block->y_count = room;

    block->data_depth = static_cast<uint8_t>(mode.data_depth & 0xFF);
    block->colour = mode.scan_channels == 1 ? 0 : 1;
    block->flags = static_cast<uint8_t>(mode.mode_flags & 0xFF);
    // The low byte is reread as signed: setting 1 gives 0xFE, which is -2.
    block->brightness = static_cast<int8_t>(static_cast<uint8_t>(mode.brightness - 3));
    block->z_mode = static_cast<uint8_t>(mode.z_mode & 0xFF);
}

int16_t scn_send_parameters(ScanCommandBlock block)
{
    // R codes go out as words but H codes as single bytes, so each send call must match the width
    // its command expects.
    scn_send_command(CMD_RESOLUTION_R);
    scn_send_word(block.x_r);
    scn_send_word(block.y_r);
    scn_send_command(CMD_RESOLUTION_H);
    scn_send_byte(block.x_h & 0xFF);
    scn_send_byte(block.y_h & 0xFF);
    scn_send_command(CMD_AREA);
    scn_send_word(block.x_start);
    scn_send_word(block.y_start);
    scn_send_word(block.x_count);
    scn_send_word(block.y_count);
    scn_send_command(CMD_DEPTH);
    scn_send_byte(block.data_depth);
    scn_send_command(CMD_COLOUR);
    scn_send_byte(block.colour);
    scn_send_command(CMD_BRIGHTNESS);
    scn_send_byte(static_cast<uint8_t>(block.brightness));
    scn_send_command(CMD_Z_MODE);
    scn_send_byte(block.z_mode);
    scn_send_command(CMD_FLAGS);
    scn_send_byte(block.flags);
    // Must come last, since the scanner starts on it with the settings sent so far.
    scn_send_command(CMD_GO);
    // The result is 0 even after a time-out, so callers must ask scn_timed_out(), as scan_run
    // does.
    return 0;
}

} // namespace vantu
