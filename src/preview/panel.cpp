// FIXME: placeholder until this module is built.
#include "src/preview/panel.h"

namespace vantu {

void panel_draw(PanelRefresh, const FrameArea*, const ImageGeometry*, const PanelPlace*, const OutputSpec*) {}
void screen_switch(ScreenState) {}
void help_show(ScreenState) {}

} // namespace vantu
