// Area-weighted sampling of the bed picture, one line at a time.
#include "jx100/bed_sampler.h"

#include <algorithm>

namespace vantu::jx100 {

BedSampler::BedSampler(const BedPicture& picture, uint32_t dots, uint32_t lines)
    : m_picture(picture), m_dots(dots), m_lines(lines)
{
    m_first.reserve(std::size_t{dots} + 1);
    std::vector<Share> s;
    for (uint32_t i = 0; i < dots; ++i) {
        m_first.push_back(static_cast<uint32_t>(m_x.size()));
        shares(i, dots, picture.width, s);
        m_x.insert(m_x.end(), s.begin(), s.end());
    }
    m_first.push_back(static_cast<uint32_t>(m_x.size()));
    m_columns.resize(std::size_t{picture.width} * 3);
}

void BedSampler::shares(uint32_t k, uint32_t cells, uint32_t pixels, std::vector<Share>& out)
{
    // In units of 1/cells pixel, cell k spans [k pixels, (k + 1) pixels) and
    // pixel p spans [p cells, (p + 1) cells).
    out.clear();
    const uint64_t begin = uint64_t{k} * pixels;
    const uint64_t end = begin + pixels;
    for (uint64_t p = begin / cells; p * cells < end; ++p) {
        const uint64_t lo = std::max(begin, p * cells);
        const uint64_t hi = std::min(end, (p + 1) * cells);
        if (hi > lo)
            out.push_back({static_cast<uint32_t>(p), hi - lo});
    }
}

void BedSampler::line(uint32_t j, std::vector<uint8_t>& rgb)
{
    rgb.assign(std::size_t{m_dots} * 3, 0xFF);
    const uint32_t width = m_picture.width;
    if (j >= m_lines || width == 0 || m_picture.height == 0)
        return;

    // Column sums of the rows this line covers, weighted by each row's share.
    shares(j, m_lines, m_picture.height, m_y);
    std::fill(m_columns.begin(), m_columns.end(), 0);
    for (const Share& row : m_y) {
        const uint8_t* src = &m_picture.rgb[std::size_t{row.index} * width * 3];
        for (std::size_t c = 0; c < std::size_t{width} * 3; ++c)
            m_columns[c] += row.weight * src[c];
    }

    // Each dot's area is width x height units; the mean is rounded, halves up.
    const uint64_t area = uint64_t{width} * m_picture.height;
    for (uint32_t i = 0; i < m_dots; ++i) {
        uint64_t sum[3] = {0, 0, 0};
        for (uint32_t e = m_first[i]; e < m_first[i + 1]; ++e) {
            const uint64_t* col = &m_columns[std::size_t{m_x[e].index} * 3];
            sum[0] += m_x[e].weight * col[0];
            sum[1] += m_x[e].weight * col[1];
            sum[2] += m_x[e].weight * col[2];
        }
        for (unsigned c = 0; c < 3; ++c)
            rgb[std::size_t{i} * 3 + c] = static_cast<uint8_t>((2 * sum[c] + area) / (2 * area));
    }
}

} // namespace vantu::jx100
