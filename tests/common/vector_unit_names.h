// The names of the vector units in the names of the tests run once per unit.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "src/driver/vector_unit.h"

namespace vantu::testing {

inline std::string vector_unit_name(const ::testing::TestParamInfo<VectorUnit>& param)
{
    switch (param.param) {
    case VectorUnit::None: return "OneAtATime";
    case VectorUnit::Sse2: return "Sse2";
    case VectorUnit::Ssse3: return "Ssse3";
    case VectorUnit::Avx2: return "Avx2";
    }
    return "Unknown";
}

} // namespace vantu::testing
