// The writers' view of the banks: the passes read back in step.
#include "src/writers/pixel_reader.h"

#include "src/banks/bank_files.h"
#include "src/writers/output_size.h"

namespace vantu {

uint8_t grey_of(const PassSample& s)
{
    uint32_t g = (uint32_t{s.red} * 299 + uint32_t{s.green} * 587 + uint32_t{s.blue} * 114) / 1000;
    return static_cast<uint8_t>(g);
}

PixelReader::PixelReader(const BankTable* table, uint16_t bank_count, uint16_t tone, const ImageGeometry& geometry,
                         const std::array<uint8_t*, 3>& buffers, ReadOrder order)
    : m_table(table), m_passes(tone == TONE_GREY ? 1 : 3), m_order(order)
{
    // Cut the records into runs of banks of exactly W x H bytes each.
    uint32_t pixels = uint32_t{geometry.width} * geometry.height;
    if (table == nullptr)
        return;
    std::size_t records = bank_count < table->size() ? bank_count : table->size();
    std::size_t index = 0;
    bool ok = true;
    for (unsigned p = 0; ok && p < m_passes; ++p) {
        m_pass[p].first = static_cast<uint16_t>(index);
        m_pass[p].buffer = buffers[p];
        uint64_t sum = 0;
        while (sum < pixels && index < records) {
            uint16_t bytes = (*table)[index].byte_count;
            if (bytes == 0 || bytes > BANK_BUFFER_BYTES)
                ok = false;
            sum += bytes;
            ++index;
        }
        m_pass[p].count = static_cast<uint16_t>(index - m_pass[p].first);
        ok = ok && sum == pixels;
    }
    m_layout_ok = ok && index == records;
}

void PixelReader::read_next_bank(Pass& p)
{
    uint16_t k = m_order == ReadOrder::Forward ? static_cast<uint16_t>(p.first + p.taken)
                                               : static_cast<uint16_t>(p.first + p.count - 1 - p.taken);
    const BankFile& bank = (*m_table)[k];
    bank_read_back(&bank, p.buffer);
    p.size = bank.byte_count;
    p.left = bank.byte_count;
    ++p.taken;
}

uint8_t PixelReader::take(Pass& p)
{
    std::size_t i = m_order == ReadOrder::Forward ? p.size - p.left : p.left - 1;
    --p.left;
    return p.buffer[i];
}

PassSample PixelReader::next()
{
    if (m_pass[0].left == 0)
        writer_progress(sets(), m_set++);
    for (unsigned p = 0; p < m_passes; ++p) {
        if (m_pass[p].left == 0)
            read_next_bank(m_pass[p]);
    }
    PassSample s{};
    s.green = take(m_pass[0]);
    if (m_passes == 3) {
        s.red = take(m_pass[1]);
        s.blue = take(m_pass[2]);
    } else {
        s.red = s.green;
        s.blue = s.green;
    }
    return s;
}

} // namespace vantu
