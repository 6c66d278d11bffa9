// FIXME: placeholder until the window and terminal front ends land; delete this
// file when frontends/window.cpp and frontends/terminal.cpp define these.
#include "frontends/front_end.h"

namespace vantu::frontends {

std::unique_ptr<FrontEnd> make_window_front_end(machine::Pc98Machine&) { return nullptr; }
std::unique_ptr<FrontEnd> make_terminal_front_end(machine::Pc98Machine&) { return nullptr; }

} // namespace vantu::frontends
