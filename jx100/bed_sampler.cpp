// Area-weighted resampling of rows of pixels into lines of dots, one line at a time.
#include "jx100/bed_sampler.h"

#include <algorithm>
#include <bit>
#include <numeric>

namespace vantu::jx100 {

namespace {

constexpr uint64_t WHITE = 255;              // a sample of white paper
constexpr uint64_t MAX_CELL = 1ull << 27;    // longest cell kept: 255 x cell x cell x 2 fits in 64 bits
constexpr uint64_t MAX_PIXEL = 1ull << 31;   // longest pixel kept: positions of 2^32 pixels fit in 63 bits

// Floor of a / b for b > 0.
int64_t floor_div(int64_t a, int64_t b)
{
    const int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// The axis in coarser units when its lengths would overflow the sums; the
// positions then move by less than one part in 2^26 of a dot.
SourceAxis fitted(SourceAxis a)
{
    a.cell = std::max<uint64_t>(a.cell, 1);
    a.pixel = std::max<uint64_t>(a.pixel, 1);
    while (a.cell > MAX_CELL || a.pixel > MAX_PIXEL) {
        a.cell = std::max<uint64_t>(a.cell >> 1, 1);
        a.pixel = std::max<uint64_t>(a.pixel >> 1, 1);
        a.origin >>= 1;
    }
    return a;
}

// out[k] = weight x in[Stride x k] for k < count with `start`, else out[k] +=
// the same: a row's weighted samples starting or adding to a line's sums. The
// stride is known when compiled, so that each loop is a plain one.
template <std::size_t Stride, typename In>
void weigh_into(uint64_t* out, const In* in, std::size_t count, uint64_t weight, bool start)
{
    if (start)
        for (std::size_t k = 0; k < count; ++k)
            out[k] = weight * in[Stride * k];
    else
        for (std::size_t k = 0; k < count; ++k)
            out[k] += weight * in[Stride * k];
}

} // namespace

SourceGeometry picture_geometry(uint32_t width, uint32_t height, uint32_t dots, uint32_t lines)
{
    // In units of 1/(pixels x cells) of the bed: a pixel is `cells` units, a cell `pixels`.
    auto axis = [](uint32_t pixels, uint32_t cells) {
        SourceAxis a;
        const uint64_t g = std::gcd(uint64_t{pixels}, uint64_t{cells});
        a.pixel = cells / g;
        a.cell = pixels / g;
        a.pixels = pixels;
        return a;
    };
    return {axis(width, dots), axis(height, lines)};
}

PictureRows::PictureRows(const BedPicture& picture, uint32_t dots, uint32_t lines)
    : m_picture(picture), m_geometry(picture_geometry(picture.width, picture.height, dots, lines))
{
}

const uint8_t* PictureRows::next_row()
{
    if (m_next >= m_picture.height || m_picture.width == 0)
        return nullptr;
    return &m_picture.rgb[std::size_t{m_next++} * m_picture.width * 3];
}

// Quotients by one divisor, taken for every sample of a line: by a shift when
// the divisor is a power of two, as it is for a picture stretched by whole
// factors (every dot one pixel, or a square of them), where the 64-bit division
// per sample cost more than the rest of the line; by a division otherwise.
class BedSampler::Quotients {
public:
    explicit Quotients(uint64_t divisor) : m_divisor(divisor), m_shift(static_cast<unsigned>(std::countr_zero(divisor)))
    {
        if (!std::has_single_bit(divisor))
            m_shift = NO_SHIFT;
    }

    // n / divisor, truncated.
    uint64_t of(uint64_t n) const { return m_shift != NO_SHIFT ? n >> m_shift : n / m_divisor; }

private:
    static constexpr unsigned NO_SHIFT = 64; // the divisor is no power of two

    uint64_t m_divisor; // at least 1
    unsigned m_shift;   // log2 of the divisor, or NO_SHIFT
};

BedSampler::BedSampler(LineSource& source, uint32_t dots, LineChannels channels)
    : m_source(source), m_x(fitted(source.geometry().x)), m_y(fitted(source.geometry().y)), m_dots(dots),
      m_first_channel(channels == LineChannels::All ? 0 : static_cast<unsigned>(channels)),
      m_channels(channels == LineChannels::All ? 3 : 1)
{
    // The shares of dot n: the columns whose pixels overlap [n cell, (n + 1) cell).
    const int64_t px = static_cast<int64_t>(m_x.pixel);
    const int64_t cx = static_cast<int64_t>(m_x.cell);
    m_first.reserve(std::size_t{dots} + 1);
    m_white.assign(dots, 0);
    int64_t k = 0;
    for (uint32_t n = 0; n < dots; ++n) {
        m_first.push_back(static_cast<uint32_t>(m_shares.size()));
        const int64_t lo = int64_t{n} * cx;
        const int64_t hi = lo + cx;
        k = std::max<int64_t>(k, std::max<int64_t>(0, floor_div(lo - m_x.origin, px)));
        uint64_t covered = 0;
        for (int64_t c = k; c < int64_t{m_x.pixels}; ++c) {
            const int64_t p_lo = m_x.origin + c * px;
            if (p_lo >= hi)
                break;
            const int64_t w = std::min(hi, p_lo + px) - std::max(lo, p_lo);
            if (w > 0) {
                m_shares.push_back({static_cast<uint32_t>(c), static_cast<uint64_t>(w)});
                covered += static_cast<uint64_t>(w);
            }
        }
        m_white[n] = m_x.cell - covered;
    }
    m_first.push_back(static_cast<uint32_t>(m_shares.size()));
    m_reduce_first = m_x.pixels > dots;
    if (m_reduce_first) {
        m_reduced.assign(std::size_t{dots} * m_channels, 0);
        m_sums.assign(std::size_t{dots} * m_channels, 0);
    } else {
        m_sums.assign(std::size_t{m_x.pixels} * m_channels, 0);
    }
}

void BedSampler::reduce_row()
{
    if (m_channels == 1)
        reduce_row_to<1>();
    else
        reduce_row_to<3>();
    m_row_reduced = true;
}

template <unsigned Channels> void BedSampler::reduce_row_to()
{
    // Local copies: the row's bytes could otherwise alias them all.
    const Share* shares = m_shares.data();
    const uint32_t* first = m_first.data();
    const uint64_t* white_of = m_white.data();
    const uint8_t* row = m_row + m_first_channel;
    uint64_t* out = m_reduced.data();
    const uint32_t dots = m_dots;
    for (uint32_t n = 0; n < dots; ++n) {
        uint64_t sum[Channels];
        for (unsigned c = 0; c < Channels; ++c)
            sum[c] = WHITE * white_of[n];
        for (uint32_t e = first[n]; e < first[n + 1]; ++e) {
            const uint8_t* px = row + std::size_t{shares[e].column} * 3;
            for (unsigned c = 0; c < Channels; ++c)
                sum[c] += shares[e].weight * px[c];
        }
        for (unsigned c = 0; c < Channels; ++c)
            out[std::size_t{n} * Channels + c] = sum[c];
    }
}

void BedSampler::add_row(uint64_t weight, Sums sums)
{
    const std::size_t count = m_sums.size();
    uint64_t* out = m_sums.data();
    if (m_reduce_first && !m_row_reduced)
        reduce_row();
    if (m_reduce_first)
        weigh_into<1>(out, m_reduced.data(), count, weight, sums == Sums::Start);
    else if (m_channels == 3)
        weigh_into<1>(out, m_row, count, weight, sums == Sums::Start);
    else
        // One channel: every third byte of the row.
        weigh_into<3>(out, m_row + m_first_channel, count, weight, sums == Sums::Start);
}

bool BedSampler::line(uint32_t j, std::vector<uint8_t>& rgb)
{
    rgb.resize(std::size_t{m_dots} * m_channels);
    // The first row of the line sets the sums, the others add to them; with
    // no row at all they are cleared below.
    Sums next_row = Sums::Start;
    const int64_t py = static_cast<int64_t>(m_y.pixel);
    const int64_t lo = int64_t{j} * static_cast<int64_t>(m_y.cell);
    const int64_t hi = lo + static_cast<int64_t>(m_y.cell);
    uint64_t covered = 0; // length of the line that rows cover

    while (true) {
        if (m_row == nullptr) {
            if (m_source_done || m_row_index + 1 >= int64_t{m_y.pixels}) {
                m_source_done = true;
                break;
            }
            m_row = m_source.next_row();
            if (m_row == nullptr) {
                m_source_done = true;
                break;
            }
            ++m_row_index;
            m_row_reduced = false;
        }
        const int64_t r_lo = m_y.origin + m_row_index * py;
        const int64_t r_hi = r_lo + py;
        if (r_lo >= hi)
            break; // the row belongs to later lines
        if (r_hi > lo) {
            const int64_t w = std::min(hi, r_hi) - std::max(lo, r_lo);
            add_row(static_cast<uint64_t>(w), next_row);
            next_row = Sums::Add;
            covered += static_cast<uint64_t>(w);
        }
        if (r_hi > hi)
            break; // the row goes on into the next line
        m_row = nullptr;
        if (r_hi == hi)
            break; // the line is whole: the next row is not read before it is needed
    }

    if (next_row == Sums::Start)
        std::fill(m_sums.begin(), m_sums.end(), 0);

    // Each dot's area is cell x cell units; the mean is rounded, halves up:
    // (2 (sum + white rows) + area) / (2 area), the constant part added once.
    const uint64_t area = m_x.cell * m_y.cell;
    const uint64_t white_rows = WHITE * m_x.cell * (m_y.cell - covered);
    const uint64_t bias = 2 * white_rows + area;
    const Quotients mean(2 * area);
    uint8_t* out = rgb.data();
    const uint64_t* sums = m_sums.data();
    if (m_reduce_first) {
        const std::size_t samples = std::size_t{m_dots} * m_channels;
        for (std::size_t c = 0; c < samples; ++c)
            out[c] = static_cast<uint8_t>(mean.of(2 * sums[c] + bias));
        return !m_source.failed();
    }
    if (m_channels == 1) {
        column_means<1>(covered, bias, mean, out);
        return !m_source.failed();
    }
    column_means<3>(covered, bias, mean, out);
    return !m_source.failed();
}

template <unsigned Channels>
void BedSampler::column_means(uint64_t covered, uint64_t bias, const Quotients& mean, uint8_t* out) const
{
    const uint64_t* sums = m_sums.data();
    // Local copies: the stores of bytes below could otherwise alias them all.
    const Share* shares = m_shares.data();
    const uint32_t* first = m_first.data();
    const uint64_t* white_of = m_white.data();
    const uint32_t dots = m_dots;
    const uint64_t white_covered = WHITE * covered;
    for (uint32_t n = 0; n < dots; ++n) {
        const uint64_t white = white_of[n] * white_covered;
        uint64_t sum[Channels];
        for (unsigned c = 0; c < Channels; ++c)
            sum[c] = white;
        for (uint32_t e = first[n]; e < first[n + 1]; ++e) {
            const uint64_t* col = sums + std::size_t{shares[e].column} * Channels;
            for (unsigned c = 0; c < Channels; ++c)
                sum[c] += shares[e].weight * col[c];
        }
        for (unsigned c = 0; c < Channels; ++c)
            out[std::size_t{n} * Channels + c] = static_cast<uint8_t>(mean.of(2 * sum[c] + bias));
    }
}

} // namespace vantu::jx100
