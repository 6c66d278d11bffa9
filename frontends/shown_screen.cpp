// FIXME: placeholder until the text screen's cell access lands.
#include "frontends/shown_screen.h"

namespace vantu::frontends {

Rgb attribute_colour(uint8_t a)
{
    return (a & attribute_red ? 0xFF0000u : 0u) | (a & attribute_green ? 0x00FF00u : 0u) |
           (a & attribute_blue ? 0x0000FFu : 0u);
}


void read_shown_screen(machine::Pc98Machine& m, ShownScreen& out)
{
    std::lock_guard<std::mutex> hold(m.lock());
    m.compose(out.graphics);
    out.text_shown = false;
}

std::vector<std::string> text_lines_since_clear(machine::Pc98Machine&) { return {}; }

} // namespace vantu::frontends
