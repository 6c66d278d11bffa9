// Filling banks from the output lines of the scan passes.
#include "src/scan/bank_store.h"

#include <algorithm>
#include <cstring>

#include "src/banks/bank_files.h"

namespace vantu {

BankStore::BankStore(const OutputSpec& output)
    : m_table(output.bank_table), m_bank_count(output.bank_count), m_buffer(BANK_BUFFER_BYTES)
{
}

bool BankStore::bank_usable() const
{
    if (m_table == nullptr || m_bank_index >= m_bank_count || m_bank_index >= m_table->size())
        return false;
    const uint16_t count = (*m_table)[m_bank_index].byte_count;
    return count != 0 && count <= BANK_BUFFER_BYTES;
}

bool BankStore::append(const uint8_t* line, uint16_t width)
{
    uint32_t done = 0; // bytes of the line stored
    while (done < width) {
        if (!bank_usable())
            return false;
        const BankFile& bank = (*m_table)[m_bank_index];
        const uint32_t take = std::min<uint32_t>(width - done, bank.byte_count - m_fill);
        std::memcpy(m_buffer.data() + m_fill, line + done, take);
        done += take;
        m_fill += take;
        if (m_fill == bank.byte_count)
            write_bank();
    }
    return true;
}

void BankStore::write_bank()
{
    bank_write(&(*m_table)[m_bank_index], m_buffer.data());
    ++m_bank_index;
    m_fill = 0;
}

void BankStore::flush()
{
    if (m_fill != 0)
        write_bank();
}

} // namespace vantu
