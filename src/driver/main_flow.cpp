// FIXME: placeholder until the driver's sequence is built.
#include "src/driver/main_flow.h"

#include "host/exit.h"

namespace vantu {

void vantu_main(int, char**, const std::function<void()>& start_platform)
{
    start_platform();
    host::exit_program(255);
}

} // namespace vantu
