// FIXME: placeholder until this module is built.
#include "src/scan/scan_passes.h"

namespace vantu {

int16_t scan_loop_normal(ScanMode, ImageGeometry, ScanRatios, PreviewView, OutputSpec) { return 0; }
int16_t scan_loop_high(ScanMode, ImageGeometry, ScanRatios, PreviewView, OutputSpec) { return 0; }
void pass_announce(uint16_t) {}
void pass_progress(uint16_t, uint16_t, uint16_t) {}

} // namespace vantu
