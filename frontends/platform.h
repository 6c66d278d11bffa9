// Wiring of one run: host settings, the virtual PC-98, the scanner, the front end.
#pragma once

namespace vantu::frontends {

// Runs the program; never returns.
[[noreturn]] void run_program(int argc, char** argv);

} // namespace vantu::frontends
