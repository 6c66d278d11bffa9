// FIXME: placeholder until this module is built.
#include "src/cmdline/usage.h"

namespace vantu {

void usage_show(uint16_t) {}
int16_t switch_diagram_show(uint16_t) { return -1; }
void version_show() {}

} // namespace vantu
