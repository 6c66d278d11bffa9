/*
 * Installs the seam that seam() hands out, and aborts with a message when none is set.
 */
#include "machine/seam.h"

#include <cstdio>
#include <cstdlib>

#include "host/log_language.h"

namespace vantu::machine {

void detail::seam_missing()
{
    host::detail_line("vantu: machine seam used before a machine was installed");
    std::abort();
}

void install_seam(Seam* s) { detail::g_seam = s; }

} // namespace vantu::machine
