// FIXME: placeholder until this module is built.
#include "src/cmdline/option_parser.h"

namespace vantu {

int16_t parse_options(ScanSettings&, uint16_t, std::string) { return 0; }
void reset_option_parser() {}

} // namespace vantu
