// The reading frame's outline, animated in complement mode.
#include "src/preview/frame_outline.h"

#include "src/pc98/gdc.h"

namespace vantu {

namespace {

constexpr uint16_t scale_shift = 4;  // 16 bed units per screen dot
constexpr uint16_t bottom_line = 399; // the screen line of bed x 0

} // namespace

void FrameOutline::place(const FrameArea& frame)
{
    m_x0 = static_cast<uint16_t>(frame.pos_y >> scale_shift);
    m_w1 = static_cast<uint16_t>((frame.len_y >> scale_shift) - 1);
    m_h1 = static_cast<uint16_t>((frame.len_x >> scale_shift) - 1);
    m_y0 = static_cast<uint16_t>(bottom_line - m_h1 - (frame.pos_x >> scale_shift));
}

void FrameOutline::erase()
{
    gdc_set_pattern(m_current);
    gdc_rectangle(m_w1, m_h1);
    m_current = 0;
    m_drawn = false;
}

void FrameOutline::advance()
{
    gdc_set_pattern(static_cast<uint16_t>(m_current ^ frame_patterns[m_index]));
    m_current = frame_patterns[m_index];
    m_index = (m_index + 1) & 7;
    gdc_set_cursor(m_x0, m_y0);
    gdc_rectangle(m_w1, m_h1);
    gdc_wait_vsync();
    m_drawn = true;
}

} // namespace vantu
