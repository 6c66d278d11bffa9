// FIXME: placeholder until this module is built.
#include "src/scanner/command_block.h"

namespace vantu {

const std::array<ResolutionStep, 26> ResolutionSteps{};
void scan_parameters(ScanMode, ImageGeometry, ScanCommandBlock*, ScanRatios*) {}
int16_t scn_send_parameters(ScanCommandBlock) { return 0; }

} // namespace vantu
