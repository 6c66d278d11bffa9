// The window's picture, kept up to date cheaply enough to follow every
// displayed frame.
//
// The graphics are read as dots and palette, line by line where the planes
// changed (or all when the palette did). The
// text layer is composed by the machine's own composer, but only when the text
// memory or its switch changed: it is composed over a blank screen in a key
// colour no text dot can have (text dots are 0 or 255 per component), so the
// dots that keep the key colour are the ones that let the graphics through.
// The result is the same picture as Pc98Machine::compose() gives.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "frontends/shown_screen.h"

namespace vantu::frontends {

inline constexpr int frame_chunk_dots = 32; // dots per chunk of a line in the change masks
inline constexpr int frame_chunks = graphics_width / frame_chunk_dots; // chunks per line

// Lines first..last - 1 of the picture changed; within them, bit c of a line's
// mask says that dots 32c..32c+31 changed. Empty when first == last.
struct LineRange {
    int first = 0; // first changed line
    int last = 0;  // one past the last changed line
    bool empty() const { return first >= last; }
};

class WindowFrame {
public:
    WindowFrame();

    // Reads the machine (holding its lock) and updates the picture. Returns the
    // lines that changed since the last update (all of them the first time).
    LineRange update(machine::Pc98Machine& m);
    // One line of the picture: graphics_width dots as 0x00RRGGBB.
    const uint32_t* line(int y) const { return &m_pixels[static_cast<std::size_t>(y * graphics_width)]; }
    // The chunks of line y that the last update changed.
    uint32_t changed_chunks(int y) const { return m_changed[static_cast<std::size_t>(y)]; }

private:
    std::vector<uint8_t> m_planes;                       // the four planes' shown bytes as last read
    std::vector<uint8_t> m_dots;                         // their pixel values
    std::array<Rgb, 16> m_palette{};                     // the palette as last read
    std::unique_ptr<machine::ScreenPicture> m_text;      // the text layer over the key colour
    std::vector<uint8_t> m_text_memory;                  // text codes, attributes and switch of m_text
    bool m_text_valid = false;                           // m_text matches m_text_memory
    std::vector<uint32_t> m_pixels;                      // the picture
    std::vector<uint32_t> m_changed;                     // per line: chunks the last update changed
    bool m_first = true;                                 // nothing has been returned yet
};

} // namespace vantu::frontends
