// Bank files: numbered temporary files that hold the image between scan and writer.
//
// A bank file is named from its directory string (which carries the "~VNT"
// prefix), three upper-case hex digits of its number and ").TMP". The layer
// keeps the list of the bank files this run created and has not deleted yet;
// the cleanup it registers with host::add_cleanup (Files stage) deletes them
// on every way out. Files that this run did not create are never deleted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "src/driver/scan_settings.h"

namespace vantu {

inline constexpr std::size_t BANK_BUFFER_BYTES = 65510;

// The directory string, three upper-case hex digits of the number (its low
// 12 bits), ").TMP".
std::string bank_file_name(const std::string& directory, uint16_t number);
// True for a file's own name (no directory) that is a bank file's name:
// "~VNT", three upper-case hex digits, ").TMP".
bool is_bank_file_name(std::string_view name);
// Creates the bank file new and empty (mode 0600, never through a link) and fills
// the record (the low 16 bits of count as its byte count); 0. On failure (the
// file exists, a bad directory, no free descriptor) prints "MMハンドル No. %4x が
// 確保できません.\n\r" and "テンポラリファイルのパス名を確認して下さい." and ends the
// program (255); the exit cleanup deletes the banks this run created before.
int16_t bank_create(uint16_t number, const std::string* directory, uint32_t count, BankFile* record);
// A bank's bytes are written once, by the scan passes, and read back once,
// by the writers, on the file layer's lanes (bank_lanes.h): a write opens the
// existing file (never through a link) and writes the record's byte count
// from the start of the file; a read back reads them and deletes the file.
// A file that cannot be opened ends the program (255) with
//     "バンクファイル No. %4x がオープンできません."
// a write or close that falls short, or a read of fewer bytes than the byte
// count, with the program message
//     "バンクファイル No. %4x の読み書きに失敗しました."
// Either way the exit cleanups remove this run's bank files and an incomplete
// output file. A file that cannot be deleted stays on the run's list (the exit
// cleanup tries it again).

// Deletes the bank's file when it is one of this run's and still there; 0.
int16_t bank_delete(const BankFile* record);

// The steps of those operations, for the bank lanes, which do the file system
// calls on a thread and the rest on the program's thread.
enum class BankFault : uint8_t {
    None,     // the bank was written or read in full
    Open,     // its file could not be opened
    Transfer, // its bytes were not all written or read, or the close after a write failed
};
// Writes n bytes from data into the existing bank file at path (never through
// a link) and closes it; no fault counted. Safe on any thread.
BankFault bank_write_file(const std::string& path, const uint8_t* data, std::size_t n);
// Counts the fault injection's operations of a bank write (open, write,
// close) and gives the fault that one of them makes.
BankFault bank_write_faults();
// The same for a read back (open, read, close, delete); `delete_fails`
// receives whether the delete is to fail (the bank then stays on the run's list).
BankFault bank_read_faults(bool& delete_fails);
// Ends the program with that fault's message (not None) for bank number
// `number`, as above.
[[noreturn]] void bank_fail(BankFault fault, uint16_t number);
// True when the path is one of this run's banks, not deleted yet (only those
// are deleted).
bool bank_of_run(const std::string& path);
// Takes a bank deleted elsewhere (file_delete_unfaulted gave `code`) off the
// run's list when its file is gone.
void bank_deleted(const std::string& path, int code);

// Deletes every bank file this run created and has not deleted yet. Files
// that cannot be deleted stay on the run's list and are reported in one
// program message naming the first: "バンクファイル %s が削除できません.", or with
// more than one "バンクファイル %s ほか %u 個が削除できません." (the others' count).
void bank_delete_all_of_run();

} // namespace vantu
