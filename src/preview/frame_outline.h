// The reading frame's outline on the graphics screen: a dashed rectangle drawn
// by the GDC in complement mode, so drawing it twice with one pattern leaves the
// picture as it was. Each step moves the dashes one dot along the outline.
#pragma once

#include <array>
#include <cstdint>

#include "src/driver/scan_settings.h"

namespace vantu {

// The eight line patterns of the animation, each the one before rotated right by one bit.
inline constexpr std::array<uint16_t, 8> frame_patterns = {0xF0F0, 0x7878, 0x3C3C, 0x1E1E,
                                                           0x0F0F, 0x8787, 0xC3C3, 0xE1E1};

class FrameOutline {
public:
    // Computes the screen rectangle of the frame: the bed's x axis runs up the
    // screen from line 399, its y axis to the right, 16 bed units per dot.
    // Draws nothing.
    void place(const FrameArea& frame);
    // Draws the rectangle once more with the current pattern at the GDC's last
    // position (where the previous figure started and ended): the dashes drawn
    // are inverted back. With nothing drawn (current pattern 0) no dot changes.
    void erase();
    // One animation step: a figure with the XOR of the old and the next pattern
    // at the rectangle's corner, then a wait for the next vertical retrace.
    void advance();

    bool drawn() const { return m_drawn; }
    uint16_t x0() const { return m_x0; }
    uint16_t y0() const { return m_y0; }
    uint16_t w1() const { return m_w1; }
    uint16_t h1() const { return m_h1; }

private:
    uint16_t m_x0 = 0;      // left column
    uint16_t m_y0 = 0;      // top line
    uint16_t m_w1 = 0;      // width - 1 in dots
    uint16_t m_h1 = 0;      // height - 1 in dots
    uint16_t m_current = 0; // the pattern now on the screen, 0 when none is drawn
    unsigned m_index = 0;   // next entry of frame_patterns
    bool m_drawn = false;   // an outline is on the screen
};

} // namespace vantu
