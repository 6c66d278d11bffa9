// Fetching scanner lines for the nearest-dot and bilinear passes.
#include "src/scan/line_fetch.h"

#include <algorithm>
#include <cstring>

#include "src/scanner/handshake.h"

namespace vantu {

ScannerLines::ScannerLines(const ScanMode& mode, uint16_t width, const ScanRatios& ratios, XMapKind kind,
                           DotOrder order)
    : m_width(width), m_ys(ratios.ys), m_yr(std::max<uint32_t>(ratios.yr, 1)),
      m_map(x_map_build(mode, width, ratios, kind, order)), m_depth(mode.data_depth)
{
}

void ScannerLines::begin(uint16_t last)
{
    m_last = last;
    m_status = BlockStatus{};
}

uint16_t ScannerLines::line_of(uint32_t n) const { return static_cast<uint16_t>((n * m_ys) / m_yr); }

FetchResult ScannerLines::read(uint32_t count, uint8_t* line)
{
    for (uint32_t i = 0; i < count; ++i) {
        // Each block overwrites the one before, which is how lines that are not wanted get
        // skipped.
        scn_read_block(m_depth, &m_status, line);
        if (scn_timed_out())
            return FetchResult::NoAnswer;
    }
    return FetchResult::Made;
}

NearestLines::NearestLines(const ScanMode& mode, uint16_t width, const ScanRatios& ratios, DotOrder order)
    : ScannerLines(mode, width, ratios, XMapKind::Nearest, order), m_line(SCANNER_LINE_BYTES)
{
}

void NearestLines::begin_pass() { begin(0xFFFF); }

FetchResult NearestLines::make_line(uint32_t n, uint8_t* out)
{
    const uint16_t s = line_of(n);
    // In an enlargement several output lines share one scanner line; the repeats are made from the
    // held line without a read.
    if (s != m_last) {
        if (read(static_cast<uint16_t>(s - m_last), m_line.data()) == FetchResult::NoAnswer)
            return FetchResult::NoAnswer;
        // Moved on only after the whole read succeeded, so m_last names the line really in the
        // buffer.
        m_last = s;
    }
    resample_nearest(m_line.data(), m_map, m_width, out);
    return FetchResult::Made;
}

BilinearLines::BilinearLines(const ScanMode& mode, uint16_t width, const ScanRatios& ratios, DotOrder order)
    : ScannerLines(mode, width, ratios, XMapKind::Bilinear, order), m_a(SCANNER_LINE_BYTES),
      m_b(SCANNER_LINE_BYTES), m_ha(width), m_hb(width)
{
}

void BilinearLines::begin_pass() { begin(0xFFFE); }

FetchResult BilinearLines::make_line(uint32_t n, uint8_t* out)
{
    const uint32_t t = (n * 255u * m_ys) / m_yr;
    const uint8_t fy = static_cast<uint8_t>(t % 255u);
    const uint16_t s = line_of(n);
    if (s != m_last) {
        const uint16_t advance = static_cast<uint16_t>(s - m_last);
        if (advance != 1) {
            if (read(advance - 1u, m_b.data()) == FetchResult::NoAnswer ||
                read(1, m_a.data()) == FetchResult::NoAnswer)
                return FetchResult::NoAnswer;
            blend_horizontal(m_b.data(), m_map, m_width, m_hb.data());
        } else {
            // B takes the previous A; A starts as a copy of the whole line, so it
            // stands for the line that follows once the scanner has sent its last.
            // B's horizontal blend is the previous A's.
            std::swap(m_a, m_b);
            std::swap(m_ha, m_hb);
            // After the swap m_a holds the line before B, so the copy has to come before the read.
            std::memcpy(m_a.data(), m_b.data(), SCANNER_LINE_BYTES);
            if (read(1, m_a.data()) == FetchResult::NoAnswer)
                return FetchResult::NoAnswer;
        }
        // Done only when the lines moved; further output lines at the same s differ in fy alone
        // and reuse both blends.
        blend_horizontal(m_a.data(), m_map, m_width, m_ha.data());
        m_last = s;
    }
    blend_vertical(m_ha.data(), m_hb.data(), fy, m_width, out);
    return FetchResult::Made;
}

} // namespace vantu
