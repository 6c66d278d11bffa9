// Conversion of a resolution between the unit codes 0..5.
//
// Unit 0, dots per metre, is the unit in which resolutions are held once the
// options are parsed. All arithmetic is 32-bit unsigned and truncating.
#pragma once

#include <cstdint>
#include <utility>

namespace vantu {

inline constexpr uint16_t UNIT_DOTS_PER_METRE = 0;
inline constexpr uint16_t UNIT_DOTS_PER_CM = 1;        // option "r": tenths of a dot per mm
inline constexpr uint16_t UNIT_DOTS_PER_10CM = 2;      // the scanner's unit
inline constexpr uint16_t UNIT_DOTS_PER_MM = 3;
inline constexpr uint16_t UNIT_PPI = 4;
inline constexpr uint16_t UNIT_TENTH_PPI = 5;          // option "d"; the info panel

// The value v in unit `from`, expressed in unit `to` (targets 0, 2, 3, 4, 5;
// unit 1 is computed the same way although no caller needs it). Arithmetic is
// 32-bit unsigned with truncating division and wraps like it; a code above 5
// counts as unit 0. Never fails.
uint32_t unit_convert(uint16_t from, uint32_t v, uint16_t to);
// The pair (to, unit_convert(from, v, to)).
std::pair<uint16_t, uint32_t> unit_pack(uint16_t from, uint32_t v, uint16_t to);

} // namespace vantu
