// The widest vector unit this processor offers, asked of it once.
#include "src/driver/vector_unit.h"

namespace vantu {

VectorUnit vector_unit_available()
{
#if defined(VANTU_X86_TARGETS)
    static const VectorUnit unit = __builtin_cpu_supports("avx2")    ? VectorUnit::Avx2
                                   : __builtin_cpu_supports("ssse3") ? VectorUnit::Ssse3
                                                                     : VectorUnit::Sse2;
    return unit;
#elif defined(__SSE2__)
    return VectorUnit::Sse2;
#else
    return VectorUnit::None;
#endif
}

} // namespace vantu
