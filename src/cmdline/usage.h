// The usage text, the address-switch diagram and the version text (standard output).
#pragma once

#include <cstdint>

namespace vantu {

void usage_show(uint16_t no_paging);
// 0 after printing the diagram; -1 without printing when the address cannot be set.
int16_t switch_diagram_show(uint16_t address);
void version_show();

} // namespace vantu
