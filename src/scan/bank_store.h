// The bank buffer of the scan passes: output lines appended in store order
// (the passes make each line in that order, see x_map.h), every full bank
// written to its file.
//
// Banks are taken from the table one after the other, across passes. A line is
// appended whole while it fits below the bank's byte count; otherwise its bytes
// run up to the end of the bank, the bank is written (bank_write), and the rest
// starts the next bank in the same buffer.
#pragma once

#include <cstdint>
#include <vector>

#include "src/driver/scan_settings.h"

namespace vantu {

class BankStore {
public:
    // Takes the 65510-byte bank buffer. The table and its count come from the OutputSpec record.
    explicit BankStore(const OutputSpec& output);

    // Appends the `width` bytes of `line` as they stand, writing each bank it
    // completes (bank_write). False, with nothing more stored, when the bytes
    // need a bank the table does not have: past the bank count, or a bank whose
    // byte count is 0 or above the buffer's 65510 bytes.
    bool append(const uint8_t* line, uint16_t width);

    // Writes a partly filled bank (its whole byte count, from the buffer) and
    // moves on to the next bank; nothing when the bank is empty.
    void flush();

    uint16_t bank_index() const { return m_bank_index; }
    uint32_t fill() const { return m_fill; }

private:
    bool bank_usable() const;
    // Writes the bank being filled and moves on to the next bank.
    void write_bank();

    const BankTable* m_table;     // the banks in the order they are filled
    uint16_t m_bank_count;        // records in use in the table
    uint16_t m_bank_index = 0;    // the bank being filled
    uint32_t m_fill = 0;          // bytes of that bank already in the buffer
    std::vector<uint8_t> m_buffer; // the bank buffer
};

} // namespace vantu
