// The vantu program: host set-up, then the driver's sequence.
#include "frontends/platform.h"
#include "frontends/terminal_stops.h"
#include "host/standard_descriptors.h"

int main(int argc, char** argv)
{
    // Before any thread: SIGCONT is for the key reader's thread alone.
    vantu::frontends::block_continue_signal();
    vantu::host::open_missing_standard_descriptors();
    vantu::frontends::run_program(argc, argv);
}
