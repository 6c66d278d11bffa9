// The vantu program: host set-up, then the driver's sequence.
#include "frontends/platform.h"

int main(int argc, char** argv) { vantu::frontends::run_program(argc, argv); }
