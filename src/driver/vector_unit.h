// The vector instructions the program's inner loops may use, and the widest
// this processor offers.
//
// SSE2 is in the x86-64 baseline. Code for a wider unit is built into
// functions of their own (with the compiler's target attribute) and taken only
// where the processor has the unit; the rest of the program keeps the build's
// baseline instruction set.
#pragma once

// VANTU_TARGET(units) marks such a function, where VANTU_X86_TARGETS is defined.
#if defined(__x86_64__) && defined(__GNUC__)
#define VANTU_X86_TARGETS 1
#define VANTU_TARGET(units) __attribute__((target(units)))
#endif

namespace vantu {

// The units, each processor that has one having those before it too.
enum class VectorUnit {
    None,  // one element at a time
    Sse2,  // 16-byte vectors
    Ssse3, // 16-byte vectors with byte shuffles
    Avx2,  // 32-byte vectors
};

// The widest unit this processor (and this build) offers.
VectorUnit vector_unit_available();

} // namespace vantu
