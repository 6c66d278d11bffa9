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
// Writes the record's byte count from buffer at the start of the bank's file; 0.
// A file that cannot be opened ends the program (255) with "バンクファイル No. %4x が
// オープンできません."; a write or close that falls short with the program message
// "バンクファイル No. %4x の読み書きに失敗しました.". Either way the exit cleanups
// remove this run's bank files and an incomplete output file.
int16_t bank_write(const BankFile* record, const uint8_t* buffer);

// Reads the record's byte count of the bank back into buffer and deletes its
// file; 0. Fails like bank_write (the same two messages, exit 255); a bank
// holding fewer bytes than its byte count is such a failure. A file that
// cannot be deleted stays on the run's list (the exit cleanup tries it again).
int16_t bank_read_back(const BankFile* record, uint8_t* buffer);
// Deletes the bank's file when it is one of this run's and still there; 0.
int16_t bank_delete(const BankFile* record);

// Deletes every bank file this run created and has not deleted yet. Files
// that cannot be deleted stay on the run's list and are reported in one
// program message naming the first: "バンクファイル %s が削除できません.", or with
// more than one "バンクファイル %s ほか %u 個が削除できません." (the others' count).
void bank_delete_all_of_run();

} // namespace vantu
