// The bank buffer of the scan passes: output lines appended in store order
// (the passes make each line in that order, see x_map.h), every full bank
// written to its file.
//
// Banks are taken from the table one after the other, across passes. A line is
// appended whole while it fits below the bank's byte count; otherwise its bytes
// run up to the end of the bank, the bank is written, and the rest starts the
// next bank. A full bank is written behind (bank_write_behind: on the file
// layer's bank-write lane) straight from its buffer while the next banks fill
// the other buffers: there is one buffer more than there may be bank writes on
// their way, so the buffer being filled is never one still being written.
#pragma once

#include <cstdint>
#include <vector>

#include "src/driver/scan_settings.h"

namespace vantu {

class BankStore {
public:
    // Takes the 65510-byte bank buffers. The table and its count come from the OutputSpec record.
    explicit BankStore(const OutputSpec& output);
    // Waits for the bank writes still on their way before the buffers go
    // (their outcomes stay for bank_writes_finish).
    ~BankStore();
    BankStore(const BankStore&) = delete;
    BankStore& operator=(const BankStore&) = delete;

    // Appends the `width` bytes of `line` as they stand, handing each bank it
    // completes over to be written (bank_write_behind). False, with nothing more stored, when the bytes
    // need a bank the table does not have: past the bank count, or a bank whose
    // byte count is 0 or above the buffer's 65510 bytes.
    bool append(const uint8_t* line, uint16_t width);

    // Hands a partly filled bank over to be written (its whole byte count, from
    // the buffer) and moves on to the next bank; nothing when the bank is
    // empty. Then takes the outcome of every bank write still on its way
    // (bank_writes_finish): at the end of a pass every bank of it is written,
    // or the program has ended with the failed bank's message.
    void flush();

    uint16_t bank_index() const { return m_bank_index; }
    uint32_t fill() const { return m_fill; }

private:
    bool bank_usable() const;
    // Hands the bank being filled over to be written from the current buffer,
    // and moves on to the next bank in the next buffer.
    void write_bank();

    const BankTable* m_table;     // the banks in the order they are filled
    uint16_t m_bank_count;        // records in use in the table
    uint16_t m_bank_index = 0;    // the bank being filled
    uint32_t m_fill = 0;          // bytes of that bank already in the buffer
    std::vector<uint8_t> m_buffers; // the bank buffers, one after the other
    unsigned m_current = 0;         // the buffer of the bank being filled
};

} // namespace vantu
