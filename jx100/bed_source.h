// What lies on the bed, as the scanner model reads it: one pass at a time.
//
// Each pass of a scan (the single grey pass, or each of green, red and blue)
// asks the bed for the rows that cover its lines; the model resamples them into
// dots (bed_sampler.h). A picture in memory gives its rows at once; a real
// scanner (sane_bed.h) scans just the window the pass needs.
#pragma once

#include <cstdint>
#include <memory>

#include "jx100/bed_picture.h"
#include "jx100/bed_sampler.h"

namespace vantu::jx100 {

// The part of the bed one pass reads, in the scan's own dot grid.
struct BedWindow {
    uint32_t dots = 1;       // dots across the whole bed width (Tx)
    uint32_t lines = 1;      // lines along the whole bed (8 Ty / 5)
    uint32_t first_line = 0; // first line of the pass
    uint32_t line_count = 1; // lines of the pass
};

class BedSource {
public:
    virtual ~BedSource() = default;
    // Starts one pass. The rows given cover at least the window's lines that lie
    // on the bed (lines off the bed read white). Null when the bed cannot be read
    // at all (a device fault); the scanner then stops answering.
    virtual std::unique_ptr<LineSource> begin_pass(const BedWindow& window) = 0;
    // True for a bed whose colour is read once per scan: the green pass of a
    // colour scan asks it for all three channels, and the red and blue passes
    // take what the green pass kept. False: each pass asks the bed anew.
    virtual bool colour_in_one_scan() const { return false; }
};

// A picture stretched over the whole bed.
class PictureBed : public BedSource {
public:
    explicit PictureBed(BedPicture picture) : m_picture(std::move(picture)) {}
    std::unique_ptr<LineSource> begin_pass(const BedWindow& window) override
    {
        return std::make_unique<PictureRows>(m_picture, window.dots, window.lines);
    }

private:
    BedPicture m_picture; // the picture on the bed
};

} // namespace vantu::jx100
