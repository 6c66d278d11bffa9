// The vantu program: host set-up, then the driver's sequence.
#include "frontends/platform.h"
#include "host/standard_descriptors.h"

int main(int argc, char** argv)
{
    vantu::host::open_missing_standard_descriptors();
    vantu::frontends::run_program(argc, argv);
}
