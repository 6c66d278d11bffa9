// What the scanner head sees: the bed picture sampled into lines of dots.
//
// At a step of Tx dots across the bed and Ly lines along it, dot i of line j
// covers the picture area x in [i Wp / Tx, (i + 1) Wp / Tx), y in
// [j Hp / Ly, (j + 1) Hp / Ly) (Wp x Hp the picture). Its red, green and blue
// are the area-weighted means over that area, each rounded to the nearest
// integer with halves up. A picture of exactly Tx x Ly pixels thus gives pixel
// (i, j) as dot i of line j. Lines at or beyond Ly are white.
//
// The horizontal weights are computed once; each line then costs one pass over
// the picture rows it covers plus one over its dots, so a whole scan is linear
// in the picture and in the dots sent.
#pragma once

#include <cstdint>
#include <vector>

#include "jx100/bed_picture.h"

namespace vantu::jx100 {

class BedSampler {
public:
    // `picture` must outlive the sampler; dots and lines must not be 0.
    BedSampler(const BedPicture& picture, uint32_t dots, uint32_t lines);

    uint32_t dots() const { return m_dots; }
    uint32_t lines() const { return m_lines; }
    // Line j as red, green, blue per dot (dots() * 3 bytes) into `rgb`.
    void line(uint32_t j, std::vector<uint8_t>& rgb);

private:
    // One picture column's share of one dot (or one row's share of one line).
    struct Share {
        uint32_t index;  // picture column (or row)
        uint64_t weight; // overlap length, in units of 1/dots (or 1/lines) pixel
    };
    // The shares of cell k when `cells` cells cover `pixels` pixels.
    static void shares(uint32_t k, uint32_t cells, uint32_t pixels, std::vector<Share>& out);

    const BedPicture& m_picture;      // the picture on the bed
    uint32_t m_dots;                  // dots per line (Tx)
    uint32_t m_lines;                 // lines on the bed (Ly)
    std::vector<uint32_t> m_first;    // per dot: its first entry in m_x (and one past the last dot)
    std::vector<Share> m_x;           // the horizontal shares of every dot, dot after dot
    std::vector<Share> m_y;           // the vertical shares of the line being made
    std::vector<uint64_t> m_columns;  // per picture column and channel: the line's weighted column sums
};

} // namespace vantu::jx100
