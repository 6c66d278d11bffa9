// FIXME: placeholder until the wiring is built.
#include "frontends/platform.h"

#include "host/exit.h"
#include "src/driver/main_flow.h"

namespace vantu::frontends {

void run_program(int argc, char** argv)
{
    host::install_signal_handlers();
    vantu_main(argc, argv, [] {});
}

} // namespace vantu::frontends
