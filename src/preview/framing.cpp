// FIXME: placeholder until this module is built.
#include "src/preview/framing.h"

namespace vantu {

int16_t framing_run(uint32_t, ScanMode*, ImageGeometry*, FrameArea*, OutputSpec*) { return -1; }
int16_t framing_loop(ImageGeometry*, FramingView*, FrameArea*, OutputSpec*) { return -1; }
uint16_t clamp_range(uint16_t v, uint16_t, uint16_t) { return v; }
uint16_t len_to_pixels(uint16_t, uint16_t) { return 0; }

} // namespace vantu
