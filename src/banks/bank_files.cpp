// FIXME: placeholder until this module is built.
#include "src/banks/bank_files.h"

namespace vantu {

std::string bank_file_name(const std::string& directory, uint16_t) { return directory; }
int16_t bank_create(uint16_t, const std::string*, uint32_t, BankFile*) { return 0; }
int16_t bank_write(const BankFile*, const uint8_t*) { return 0; }
int16_t bank_read_back(const BankFile*, uint8_t*) { return 0; }
int16_t bank_delete(const BankFile*) { return 0; }
void bank_delete_all_of_run() {}

} // namespace vantu
