#include "machine/seam.h"

#include <cstdio>
#include <cstdlib>

namespace vantu::machine {

namespace {
Seam* g_seam = nullptr;
}

Seam& seam()
{
    if (g_seam == nullptr) {
        std::fputs("vantu: machine seam used before a machine was installed\n", stderr);
        std::abort();
    }
    return *g_seam;
}

void install_seam(Seam* s) { g_seam = s; }

} // namespace vantu::machine
