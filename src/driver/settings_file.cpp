// FIXME: placeholder until this module is built.
#include "src/driver/settings_file.h"

namespace vantu {

int16_t settings_load(ScanSettings&, const std::string&) { return -1; }
int16_t settings_save(const ScanSettings&, const std::string&) { return -1; }

} // namespace vantu
