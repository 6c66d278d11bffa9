// FIXME: placeholder until this module is built.
#include "src/scan/live_display.h"

namespace vantu {

void live_setup(PreviewView, LiveDisplay*) {}
void live_draw_band(LiveDisplay*, const uint8_t*) {}

} // namespace vantu
