// The info panel, the screen switch and the help page of the framing screen.
#pragma once

#include <cstdint>

#include "src/driver/scan_settings.h"

namespace vantu {

using PanelRefresh = uint16_t;
inline constexpr PanelRefresh PR_SIZE = 0x01;
inline constexpr PanelRefresh PR_LENGTH = 0x02;
inline constexpr PanelRefresh PR_START = 0x04;
inline constexpr PanelRefresh PR_RESOLUTION = 0x08;
inline constexpr PanelRefresh PR_CAPACITY = 0x10;
inline constexpr PanelRefresh PR_ALL = 0x80;
inline constexpr PanelRefresh PR_OVER_CAPACITY = 0x100;

struct PanelPlace {
    uint8_t side = 1;     // 1 left, 0 right
    uint16_t column = 1;  // 1-based
    uint16_t row = 1;     // 1-based
};

using ScreenState = uint16_t; // low byte dim flag, high byte text-visible flag

void panel_draw(PanelRefresh refresh, const FrameArea* frame, const ImageGeometry* geometry,
                const PanelPlace* place, const OutputSpec* output);
void screen_switch(ScreenState state);
void help_show(ScreenState state);

} // namespace vantu
