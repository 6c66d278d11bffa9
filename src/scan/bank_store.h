// The bank buffer of the scan passes: output lines appended in store order
// (the passes make each line in that order, see x_map.h), every full bank
// written to its file.
//
// Banks are taken from the table one after the other, across passes. A line is
// appended whole while it fits below the bank's byte count; otherwise its bytes
// run up to the end of the bank, the bank is handed over to be written
// (BankWrites, on a lane of its own), and the rest starts the next bank in the
// next buffer.
#pragma once

#include <cstdint>

#include "src/banks/bank_lanes.h"
#include "src/driver/scan_settings.h"

namespace vantu {

class BankStore {
public:
    // The table and its count come from the OutputSpec record.
    explicit BankStore(const OutputSpec& output);

    // Appends the `width` bytes of `line` as they stand, handing each bank it
    // completes over to be written (BankWrites::write: a failure ends the
    // program). False, with nothing more stored, when the bytes need a bank
    // the table does not have: past the bank count, or a bank whose byte count
    // is 0 or above the buffer's 65510 bytes.
    bool append(const uint8_t* line, uint16_t width);

    // Where a line of `width` bytes may be made in place: in the bank buffer,
    // when the whole line fits below the byte count of a usable bank; else
    // nullptr (the line is made elsewhere and appended). The bytes made there
    // are stored by count_line_in_bank(), before anything else is stored.
    uint8_t* line_in_bank(uint16_t width);
    // Counts the `width` bytes made at line_in_bank() as stored, handing the
    // bank over to be written when they complete it.
    void count_line_in_bank(uint16_t width);

    // Writes a partly filled bank (its whole byte count, from the buffer) and
    // moves on to the next bank (nothing when the bank is empty), then waits
    // until every bank handed over is written: the end of a pass. A write that
    // failed ends the program with its message (bank_files.h).
    void flush();
    // Waits for the banks handed over (a pass that ends early): a write that
    // failed ends the program with its message (bank_files.h).
    void finish_writes() { m_writes.finish(); }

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
    BankWrites m_writes;          // the bank buffers and their writes
};

} // namespace vantu
