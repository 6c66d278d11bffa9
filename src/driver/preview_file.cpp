// FIXME: placeholder until this module is built.
#include "src/driver/preview_file.h"

namespace vantu {

int16_t preview_save(const std::string&) { return -1; }
int16_t preview_load(const std::string&) { return -1; }

} // namespace vantu
