// The info panel, the screen switch and the help page of the framing screen.
//
// The panel shows the frame's resolution, start point, length, size in pixels
// and the output file's size on the text screen over the preview picture.
// panel_draw() writes only the parts named by the refresh bits; the refresh
// word, the place and the screen state belong to the framing screen.
#pragma once

#include <cstdint>

#include "src/driver/scan_settings.h"

namespace vantu {

using PanelRefresh = uint16_t;
inline constexpr PanelRefresh PR_SIZE = 0x01;          // size rows
inline constexpr PanelRefresh PR_LENGTH = 0x02;        // length rows
inline constexpr PanelRefresh PR_START = 0x04;         // start-point rows
inline constexpr PanelRefresh PR_RESOLUTION = 0x08;    // resolution rows
inline constexpr PanelRefresh PR_CAPACITY = 0x10;      // capacity row and the Return row
inline constexpr PanelRefresh PR_ALL = 0x80;           // clear the text screen, frame and labels
inline constexpr PanelRefresh PR_OVER_CAPACITY = 0x100; // state: the output exceeds the free space

struct PanelPlace {
    uint8_t side = 1;     // 1 left, 0 right
    uint16_t column = 1;  // 1-based
    uint16_t row = 1;     // 1-based
};

using ScreenState = uint16_t; // low byte dim flag, high byte text-visible flag
inline constexpr ScreenState SCREEN_DIM = 0x0001;          // dim flag set (low byte non-zero)
inline constexpr ScreenState SCREEN_TEXT_VISIBLE = 0x0100; // text-visible flag set (high byte non-zero)

// Writes the parts of the panel that `refresh` names, in the order: everything
// (PR_ALL), start point, length, size, capacity with the Return line (red and
// refused while PR_OVER_CAPACITY is set), resolution. Writes only to the console;
// it cannot fail.
void panel_draw(PanelRefresh refresh, const FrameArea* frame, const ImageGeometry* geometry,
                const PanelPlace* place, const OutputSpec* output);
// The picture dimmed (brightness -64) when the low byte is non-zero, else at full
// brightness; the text screen shown when the high byte is non-zero, else hidden.
void screen_switch(ScreenState state);
// The help page (help_page.cpp): shown over the darkened picture until any key
// (discarded); then the caller's screen state and the text screen as it was,
// codes and attributes, come back. Cannot fail.
void help_show(ScreenState state);

} // namespace vantu
