// Filling banks from the output lines of the scan passes.
#include "src/scan/bank_store.h"

#include <algorithm>
#include <cstring>

#include "src/banks/bank_files.h"

namespace vantu {

BankStore::BankStore(const OutputSpec& output)
    : m_table(output.bank_table), m_bank_count(output.bank_count)
{
}

bool BankStore::bank_usable() const
{
    // Both limits are needed: the count of records in use may differ from the size of the table
    // itself.
    if (m_table == nullptr || m_bank_index >= m_bank_count || m_bank_index >= m_table->size())
        return false;
    const uint16_t count = (*m_table)[m_bank_index].byte_count;
    return count != 0 && count <= BANK_BUFFER_BYTES;
}

bool BankStore::append(const uint8_t* line, uint16_t width)
{
    uint32_t done = 0; // bytes of the line stored
    while (done < width) {
        // Asked again for each piece, since write_bank() may just have moved past the last bank;
        // pieces copied before a false stay stored.
        if (!bank_usable())
            return false;
        const BankFile& bank = (*m_table)[m_bank_index];
        // With 900 of 1000 bytes filled, a 250-byte line puts 100 here and 150 in the next bank.
        const uint32_t take = std::min<uint32_t>(width - done, bank.byte_count - m_fill);
        std::memcpy(m_writes.buffer() + m_fill, line + done, take);
        done += take;
        m_fill += take;
        if (m_fill == bank.byte_count)
            write_bank();
    }
    return true;
}

uint8_t* BankStore::line_in_bank(uint16_t width)
{
    // A line that ends exactly at the byte count still fits.
    if (!bank_usable() || m_fill + width > (*m_table)[m_bank_index].byte_count)
        return nullptr;
    return m_writes.buffer() + m_fill;
}

void BankStore::count_line_in_bank(uint16_t width)
{
    m_fill += width;
    // Equality suffices because line_in_bank() refuses a line that would pass the count.
    if (m_fill == (*m_table)[m_bank_index].byte_count)
        write_bank();
}

void BankStore::write_bank()
{
    m_writes.write(&(*m_table)[m_bank_index]);
    ++m_bank_index;
    m_fill = 0;
}

void BankStore::flush()
{
    // A full bank was already handed over, so a non-zero fill means a partial one.
    if (m_fill != 0)
        write_bank();
    m_writes.finish();
}

} // namespace vantu
