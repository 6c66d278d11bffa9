// The info panel of the framing screen and the screen switch.
//
// The panel is a box of 19 columns and 22 lines on the text screen, drawn at
// PanelPlace; only the parts named by the refresh bits are written. Texts go to
// the console in its charset (host::tx); the box characters are the PC-98
// line-drawing codes, written here as their box-drawing forms.
#include "src/preview/panel.h"

#include <array>
#include <cstdio>
#include <string>

#include "host/charset.h"
#include "src/driver/message.h"
#include "src/driver/units.h"
#include "src/pc98/display.h"
#include "src/pc98/palette.h"
#include "src/preview/panel_values.h"
#include "src/writers/output_size.h"

namespace vantu {

namespace {

using host::tx;

// The panel's lines, top to bottom.
constexpr std::array<const char*, 22> panel_lines = {
    "\e[m┌─────────────────┒",
    "│\e[m解像度  x:       ┃",
    "│\e[m(ppi)   y:       ┃",
    "│┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┃",
    "│\e[m始点    x:       ┃",
    "│\e[m(cm)    y:       ┃",
    "│┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┃",
    "│\e[m長さ    x:       ┃",
    "│\e[m(cm)    y:       ┃",
    "│┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┃",
    "│\e[mサイズ  x:       ┃",
    "│\e[m(pxl)   y:       ┃",
    "│┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┃",
    "│\e[m容量             ┃",
    "│\e[m(bytes)          ┃",
    "┕━━━━━━━━━━━━━━━━━┛",
    "\e[m┌─────────────────┒",
    "│\e[m [HELP]  解説    ┃",
    "│┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┈┃",
    "│\e[m  [ESC]  中止    \e[m┃",
    "│\e[36m [ﾘﾀｰﾝ]  確定　　\e[m┃",
    "┕━━━━━━━━━━━━━━━━━┛",
};

// Line 20 while the output would not fit its drive: Return is not offered.
constexpr const char* panel_return_refused = "│\e[m ------  ----　　\e[m┃";

// Panel rows (from the top) and columns (from the left border) of the values.
constexpr int row_res_x = 1;       // resolution, image x
constexpr int row_res_y = 2;       // resolution, image y
constexpr int row_start_x = 4;     // start point across the screen: position y
constexpr int row_start_y = 5;     // start point up the screen: position x
constexpr int row_length_x = 7;    // length across the screen: length y
constexpr int row_length_y = 8;    // length up the screen: length x
constexpr int row_size_x = 10;     // image width
constexpr int row_size_y = 11;     // image height
constexpr int row_capacity = 13;   // output file size
constexpr int row_return = 20;     // the Return line
constexpr int column_resolution = 11; // six characters, up to column 16
constexpr int column_value = 12;      // five characters, up to column 16
constexpr int column_capacity = 6;    // eleven characters, up to column 16

// Writes a value text at a panel row and column, in yellow.
void put_value(const PanelPlace& place, int row, int column, const std::string& text)
{
    raw_write_console(cursor_to(place.row + row, place.column + column) + "\e[33m" + text + "\e[m");
}

} // namespace

void panel_draw(PanelRefresh refresh, const FrameArea* frame, const ImageGeometry* geometry,
                const PanelPlace* place, const OutputSpec* output)
{
    const int top = place->row;
    const int left = place->column;

    if (refresh & PR_ALL) {
        raw_write_console("\e*");
        for (int i = 0; i < static_cast<int>(panel_lines.size()); ++i)
            raw_write_console(cursor_to(top + i, left) + tx(panel_lines[i]));
    }
    if (refresh & PR_START) {
        put_value(*place, row_start_y, column_value, panel_centimetres(frame->pos_x));
        put_value(*place, row_start_x, column_value, panel_centimetres(frame->pos_y));
    }
    if (refresh & PR_LENGTH) {
        put_value(*place, row_length_y, column_value, panel_centimetres(frame->len_x));
        put_value(*place, row_length_x, column_value, panel_centimetres(frame->len_y));
    }
    if (refresh & PR_SIZE) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%5u", static_cast<unsigned>(geometry->width));
        put_value(*place, row_size_x, column_value, buffer);
        std::snprintf(buffer, sizeof buffer, "%5u", static_cast<unsigned>(geometry->height));
        put_value(*place, row_size_y, column_value, buffer);
    }
    if (refresh & PR_CAPACITY) {
        std::string bytes = panel_bytes(output_size(*geometry, *output));
        std::string at = cursor_to(top + row_capacity, left + column_capacity);
        if (refresh & PR_OVER_CAPACITY) {
            raw_write_console(at + "\e[31m" + bytes + "\e[m");
            raw_write_console(cursor_to(top + row_return, left) + tx(panel_return_refused));
        } else {
            raw_write_console(at + "\e[33m" + bytes + "\e[m");
            raw_write_console(cursor_to(top + row_return, left) + tx(panel_lines[row_return]));
        }
    }
    if (refresh & PR_RESOLUTION) {
        put_value(*place, row_res_x, column_resolution,
                  panel_tenths(unit_convert(geometry->x_res_unit, geometry->x_res, UNIT_TENTH_PPI)));
        put_value(*place, row_res_y, column_resolution,
                  panel_tenths(unit_convert(geometry->y_res_unit, geometry->y_res, UNIT_TENTH_PPI)));
    }
}

void screen_switch(ScreenState state)
{
    pal_load_scaled((state & 0x00FF) != 0 ? -64 : 0, GreyPalette);
    if ((state & 0xFF00) != 0)
        disp_text_on();
    else
        disp_text_off();
}

} // namespace vantu
