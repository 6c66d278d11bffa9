// The virtual PC-98 the fuzz targets run the program on: simulated time, no
// key script, and nothing that ends the run for want of keys (a poll finds no
// key; the targets never make the program wait for one).
#pragma once

#include "machine/pc98_machine.h"

namespace vantu::fuzz {

inline machine::MachineOptions fuzz_machine_options()
{
    machine::MachineOptions o;
    o.time = machine::RetraceClock::Mode::Simulated;
    o.end_when_script_done = false;
    return o;
}

// One machine for the whole fuzzing run, installed as the machine seam.
inline machine::Pc98Machine& virtual_pc98()
{
    static machine::Pc98Machine m(fuzz_machine_options());
    machine::install_seam(&m);
    return m;
}

} // namespace vantu::fuzz
