/*
 * Keeps the installed seam pointer, and ends the program when none is set.
 */
#include "machine/seam.h"

#include <cstdio>
#include <cstdlib>

namespace vantu::machine {

void detail::seam_missing()
{
    std::fputs("vantu: machine seam used before a machine was installed\n", stderr);
    std::abort();
}

void install_seam(Seam* s) { detail::g_seam = s; }

} // namespace vantu::machine
