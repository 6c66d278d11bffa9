// The built-in test chart: the picture on the bed when no picture file is given.
//
// Drawn in code at 800 x 1280 pixels, the dot grid of the finest step (8 dots
// per mm), so a scan at step 800 sees every pixel as one dot. From the bed
// origin down: a label, a grey wedge of 16 steps, eight colour patches, groups of
// fine vertical and horizontal lines, and concentric circles.
#pragma once

#include "jx100/bed_picture.h"

namespace vantu::jx100 {

inline constexpr uint32_t CHART_WIDTH = 800;   // pixels across the bed
inline constexpr uint32_t CHART_HEIGHT = 1280; // pixels along the bed

// Where the chart's parts lie (pixels), for those who check the chart.
inline constexpr uint32_t CHART_LABEL_TOP = 40;    // label text, 7 font rows x 5
inline constexpr uint32_t CHART_WEDGE_TOP = 120;   // grey wedge, rows [top, top + 160)
inline constexpr uint32_t CHART_WEDGE_LEFT = 40;   // first wedge step; 16 steps of 45 pixels
inline constexpr uint32_t CHART_PATCH_TOP = 320;   // colour patches, rows [top, top + 160)
inline constexpr uint32_t CHART_PATCH_LEFT = 40;   // first patch; 8 patches of 90 pixels
inline constexpr uint32_t CHART_LINES_TOP = 520;   // fine lines, rows [top, top + 240)
inline constexpr uint32_t CHART_CIRCLE_X = 400;    // centre of the circles
inline constexpr uint32_t CHART_CIRCLE_Y = 1020;
inline constexpr uint32_t CHART_CIRCLES = 6;       // rings of radius 40, 80, ... 240, 3 pixels wide

// The grey of wedge step k (0..15): 17 k, black to white.
inline constexpr uint8_t chart_wedge_level(unsigned k) { return static_cast<uint8_t>(17 * k); }

// Draws the chart; never fails.
BedPicture draw_test_chart();

} // namespace vantu::jx100
