// Bank files: numbered temporary files that hold the image between scan and writer.
#pragma once

#include <cstdint>
#include <string>

#include "src/driver/scan_settings.h"

namespace vantu {

inline constexpr std::size_t BANK_BUFFER_BYTES = 65510;

// The directory string, three upper-case hex digits of the number, ").TMP".
std::string bank_file_name(const std::string& directory, uint16_t number);
// Creates the bank file new and empty (mode 0600, never through a link) and fills
// the record; 0. On failure prints its messages and ends the program (255).
int16_t bank_create(uint16_t number, const std::string* directory, uint32_t count, BankFile* record);
// Writes the record's byte count from buffer; 0. A file that cannot be opened or
// written in full ends the program (255) after removing this run's bank files.
int16_t bank_write(const BankFile* record, const uint8_t* buffer);
// Reads the bank back into buffer and deletes its file; 0. A bank that cannot
// be opened or read in full ends the program (255).
int16_t bank_read_back(const BankFile* record, uint8_t* buffer);
int16_t bank_delete(const BankFile* record);

// Deletes every bank file this run created and has not deleted yet.
void bank_delete_all_of_run();

} // namespace vantu
