// Fetching the scanner lines each output line needs, and making that output line.
//
// Output line n (1-based) stands at scanner line n ys / yr. The nearest-dot
// passes read up to that line and take it; the bilinear passes keep two lines,
// B = scanner line s and A = line s + 1, and blend them. Lines are read with
// scn_read_block; once the scanner has sent the last block of a pass the reads
// leave the buffers as they are, so the last line stands in for missing ones.
#pragma once

#include <cstdint>
#include <vector>

#include "src/scan/line_resample.h"
#include "src/scan/x_map.h"
#include "src/scanner/command_block.h"
#include "src/scanner/data_block.h"

namespace vantu {

enum class FetchResult {
    Made,     // the output line is made
    NoAnswer, // the scanner stopped answering inside a block: stop at once
};

// What both kinds of passes share: the block reads of a pass and the scanner
// line of an output line.
class ScannerLines {
protected:
    // The line is made in `order` (see x_map.h); `kind` chooses the x map.
    ScannerLines(const ScanMode& mode, uint16_t width, const ScanRatios& ratios, XMapKind kind, DotOrder order);

    // Starts a pass: the block status reset and `last` (the scanner line held) set.
    void begin(uint16_t last);
    // The scanner line of output line n: n ys / yr, kept to 16 bits.
    uint16_t line_of(uint32_t n) const;
    // Reads `count` blocks into `line` (only the last remains); NoAnswer at once
    // when a wait inside a block runs out.
    FetchResult read(uint32_t count, uint8_t* line);

    uint16_t m_width;     // output dots per line
    uint32_t m_ys;        // scanner lines per 10 cm
    uint32_t m_yr;        // output lines per 10 cm (never 0)
    XMap m_map;           // scanner dot (and weight) of each output dot
    uint16_t m_last = 0;  // the scanner line in the buffer (B), 16-bit

private:
    uint16_t m_depth;     // data depth passed to every block read
    BlockStatus m_status; // block status of the pass
};

// The nearest-dot passes: one scanner line buffer.
class NearestLines : ScannerLines {
public:
    NearestLines(const ScanMode& mode, uint16_t width, const ScanRatios& ratios, DotOrder order);

    // Starts a pass: no line read yet (last = -1), block status reset.
    void begin_pass();
    // Reads the scanner lines up to s = n ys / yr (s - last of them, 16-bit
    // difference) and makes output line n into out (width bytes, in the order).
    FetchResult make_line(uint32_t n, uint8_t* out);

private:
    std::vector<uint8_t> m_line; // the scanner line
};

// The bilinear passes: scanner lines A and B and their horizontal blends.
class BilinearLines : ScannerLines {
public:
    BilinearLines(const ScanMode& mode, uint16_t width, const ScanRatios& ratios, DotOrder order);

    // Starts a pass: last = -2, block status reset.
    void begin_pass();
    // Brings B to scanner line s and A to s + 1 for output line n (on a one-line
    // advance A first becomes a copy of the whole previous line) and makes the
    // blended output line into out (width bytes, in the order).
    FetchResult make_line(uint32_t n, uint8_t* out);

private:
    std::vector<uint8_t> m_a;   // scanner line s + 1
    std::vector<uint8_t> m_b;   // scanner line s
    std::vector<uint16_t> m_ha; // horizontal blend of A for every output dot
    std::vector<uint16_t> m_hb; // horizontal blend of B for every output dot
};

} // namespace vantu
