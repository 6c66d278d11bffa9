// The program's entry and its one sequence of control.
#pragma once

#include <functional>

namespace vantu {

// Runs the whole sequence of one run and ends the process with its exit status.
// `start_platform` is called right after the no-arguments case: it reads and
// checks the host settings and builds the virtual machine and the scanner.
[[noreturn]] void vantu_main(int argc, char** argv, const std::function<void()>& start_platform);

} // namespace vantu
