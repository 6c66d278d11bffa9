// The writers' view of the banks: the passes read back in step, a run at a time.
#include "src/writers/pixel_reader.h"

#include <algorithm>

#include "src/banks/bank_files.h"
#include "src/writers/output_size.h"

namespace vantu {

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
    if (!m_layout_ok)
        return;
    // The first two batches of every pass, in the order the writer takes them.
    for (uint16_t batch = 0; batch < 2; ++batch) {
        for (unsigned p = 0; p < m_passes; ++p)
            ask_batch(m_pass[p], batch);
        m_reads.hand_over();
    }
}

void PixelReader::ask_batch(Pass& p, uint16_t batch)
{
    p.requests.resize(p.count);
    const unsigned first = unsigned{batch} * READ_AHEAD_BANKS;
    for (unsigned t = first; t < first + READ_AHEAD_BANKS && t < p.count; ++t) {
        const BankFile& bank = (*m_table)[bank_index(p, static_cast<uint16_t>(t))];
        p.requests[t] = m_reads.ask(&bank);
    }
}

uint16_t PixelReader::bank_index(const Pass& p, uint16_t taken) const
{
    return m_order == ReadOrder::Forward ? static_cast<uint16_t>(p.first + taken)
                                         : static_cast<uint16_t>(p.first + p.count - 1 - taken);
}

void PixelReader::read_next_bank(Pass& p)
{
    // At a batch's start, the batch after this one is asked for: the opens
    // stay a batch ahead of the reads.
    const uint16_t t = p.taken;
    if (t % READ_AHEAD_BANKS == 0 && t >= READ_AHEAD_BANKS) {
        ask_batch(p, static_cast<uint16_t>(t / READ_AHEAD_BANKS + 1));
        if (&p == &m_pass[m_passes - 1])
            m_reads.hand_over();
    }
    m_reads.take(p.requests[t], p.buffer);
    const BankFile& bank = (*m_table)[bank_index(p, t)];
    p.size = bank.byte_count;
    p.left = bank.byte_count;
    ++p.taken;
}

PixelRun PixelReader::next_run(std::size_t most)
{
    if (m_pass[0].left == 0)
        writer_progress(sets(), m_set++);
    std::size_t n = most;
    for (unsigned p = 0; p < m_passes; ++p) {
        if (m_pass[p].left == 0)
            read_next_bank(m_pass[p]);
        n = std::min(n, m_pass[p].left);
    }
    PixelRun run;
    run.count = n;
    for (unsigned p = 0; p < m_passes; ++p) {
        Pass& q = m_pass[p];
        // Forwards the run starts where the taken bytes end; backwards it ends there.
        std::size_t at = m_order == ReadOrder::Forward ? q.size - q.left : q.left - n;
        run.bank[p] = q.buffer + at;
        q.left -= n;
    }
    if (m_passes == 1)
        run.bank[1] = run.bank[2] = run.bank[0];
    return run;
}

} // namespace vantu
