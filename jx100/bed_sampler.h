// What the scanner head sees: rows of source pixels, placed on the bed, resampled
// into lines of dots with area-weighted means.
//
// A line source delivers rows of red, green and blue pixels in order, first row
// first. Where each pixel lies is told by two axes, one across the bed (x, the
// dots of a line) and one along it (y, the lines): on an axis, in units of its
// own, source pixel k covers [origin + k pixel, origin + (k + 1) pixel) and
// cell n (dot n, or line n) covers [n cell, (n + 1) cell). A picture file
// stretched over the bed and a device's pixels at their real positions in
// millimetres are both told this way (picture_geometry(), and the SANE bed).
//
// Each dot's red, green and blue are the means over the dot's area, each pixel
// weighted by the area it shares with the dot, and any part of the dot that no
// pixel covers counted as white; each mean is rounded to the nearest integer,
// halves up. A picture of exactly Tx x Ly pixels stretched over Tx dots and Ly
// lines thus gives pixel (i, j) as dot i of line j, and lines beyond the source
// are white.
//
// Cost: the horizontal shares are computed once (pixels + dots). A row is read
// once; when it has more pixels than a line has dots it is first reduced to the
// dots (cost: its pixels), otherwise kept as it is and reduced per line (cost:
// the dots). A row shared by several lines costs the smaller width per line.
// So a pass costs the source's pixels plus the dots sent, whatever the shapes.
// Memory: a few rows' worth.
#pragma once

#include <cstdint>
#include <vector>

#include "jx100/bed_picture.h"

namespace vantu::jx100 {

// Where the source's pixels lie along one axis of the bed (see above).
struct SourceAxis {
    int64_t origin = 0;  // start of the source's first pixel, in the axis's units
    uint64_t pixel = 1;  // length of one source pixel, in units (at least 1)
    uint64_t cell = 1;   // length of one dot (x) or line (y), in units (at least 1)
    uint32_t pixels = 0; // pixels in a row (x), or rows the source holds at most (y)
};

struct SourceGeometry {
    SourceAxis x; // across the bed: the pixels of a row against the dots of a line
    SourceAxis y; // along the bed: the rows against the lines
};

// Rows of pixels, in order. Contract of next_row(): the next row as
// x.pixels * 3 bytes (red, green, blue per pixel), valid until the next call;
// nullptr once the source has no more rows, or has failed (failed() then says so).
class LineSource {
public:
    virtual ~LineSource() = default;
    virtual const SourceGeometry& geometry() const = 0;
    virtual const uint8_t* next_row() = 0;
    // True once the source gave up on an error (a device fault), not at its end.
    virtual bool failed() const { return false; }
};

// The geometry of a picture of width x height pixels stretched over a bed of
// `dots` dots by `lines` lines (all at least 1).
SourceGeometry picture_geometry(uint32_t width, uint32_t height, uint32_t dots, uint32_t lines);

// The rows of a picture held in memory, stretched over a bed of `dots` by
// `lines`. `picture` must outlive the source.
class PictureRows : public LineSource {
public:
    PictureRows(const BedPicture& picture, uint32_t dots, uint32_t lines);
    const SourceGeometry& geometry() const override { return m_geometry; }
    const uint8_t* next_row() override;

private:
    const BedPicture& m_picture; // the picture on the bed
    SourceGeometry m_geometry;   // how it is stretched over the bed
    uint32_t m_next = 0;         // the row next_row() gives next
};

// The channels a sampler's lines carry: all three, or one of them (a colour
// pass needs only its own, a third of the work).
enum class LineChannels {
    Red = 0,
    Green = 1,
    Blue = 2,
    All = 3, // red, green and blue of every dot
};

class BedSampler {
public:
    // `source` must outlive the sampler; `dots` must not be 0.
    BedSampler(LineSource& source, uint32_t dots, LineChannels channels = LineChannels::All);

    uint32_t dots() const { return m_dots; }
    // Line j into `rgb`: red, green, blue per dot (dots() * 3 bytes), or with one
    // channel that channel of every dot (dots() bytes). Lines are asked for in
    // increasing order (a line may be skipped, never gone back to). False when
    // the source failed while the line was being made (its dots are then those
    // of the rows read before the failure, the rest white).
    bool line(uint32_t j, std::vector<uint8_t>& rgb);

private:
    class Quotients;

    // One source column's share of one dot.
    struct Share {
        uint32_t column; // source pixel in the row
        uint64_t weight; // overlap length, in x units
    };

    // Whether a row's weighted samples start the line's sums or add to them.
    enum class Sums { Start, Add };

    // The current row reduced to dots into m_reduced.
    void reduce_row();
    template <unsigned Channels> void reduce_row_to();
    // The current row, weighted, into the line's sums.
    void add_row(uint64_t weight, Sums sums);
    // The rounded means of a line summed per column (rows no wider than the
    // line), Channels per dot, into out.
    template <unsigned Channels>
    void column_means(uint64_t covered, uint64_t bias, const Quotients& mean, uint8_t* out) const;

    LineSource& m_source;              // the rows
    SourceAxis m_x;                    // geometry across (scaled to keep sums in 64 bits)
    SourceAxis m_y;                    // geometry along (likewise)
    uint32_t m_dots;                   // dots per line
    unsigned m_first_channel;          // first channel carried (0 red, 1 green, 2 blue)
    unsigned m_channels;               // channels carried: 3, or 1
    bool m_reduce_first;               // rows are wider than lines: reduce each row to dots once
    std::vector<uint32_t> m_first;     // per dot: its first entry in m_shares (and one past the last dot)
    std::vector<Share> m_shares;       // the horizontal shares of every dot, dot after dot
    std::vector<uint64_t> m_white;     // per dot: the length of it that no column covers
    std::vector<uint64_t> m_reduced;   // the current row reduced to dots, m_channels per dot (m_reduce_first)
    std::vector<uint64_t> m_sums;      // the line's weighted sums: m_channels per dot, or per column
    const uint8_t* m_row = nullptr;    // the current row, not yet used up; null when none is held
    bool m_row_reduced = false;        // m_reduced holds the current row
    int64_t m_row_index = -1;          // index of the current (or last) row
    bool m_source_done = false;        // the source has no more rows
};

} // namespace vantu::jx100
