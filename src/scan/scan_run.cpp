// FIXME: placeholder until this module is built.
#include "src/scan/scan_run.h"

namespace vantu {

int16_t scan_run(uint16_t, uint16_t, ScanMode, ImageGeometry, PreviewView, OutputSpec, std::string_view) { return -1; }

} // namespace vantu
