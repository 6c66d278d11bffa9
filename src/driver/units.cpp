// Conversion of a resolution between the unit codes 0..5.
//
// Every unit but 0 has a factor pair (d, m): a value v in that unit is
// v * m / d dots per metre. The rounding terms are half of the multiplier of
// each direction (500 on the way in for units 3 and 5, d / 2 on the way out),
// so the two directions do not undo each other exactly: 4000 dots per metre
// goes to 1016 tenths of a ppi and comes back as 4001.
#include "src/driver/units.h"

namespace vantu {

namespace {

// The factor pair of a unit code: value in unit * m / d = dots per metre.
struct UnitFactors {
    uint32_t d; // divisor on the way to dots per metre
    uint32_t m; // multiplier on the way to dots per metre
};

// Factors of units 1..5; unit 0 has none. False for unit 0 and unknown codes.
bool factors_of(uint16_t unit, UnitFactors& f)
{
    switch (unit) {
    case UNIT_DOTS_PER_CM: f = {1, 100}; return true;
    case UNIT_DOTS_PER_10CM: f = {1, 10}; return true;
    case UNIT_DOTS_PER_MM: f = {1, 1000}; return true;
    case UNIT_PPI: f = {254, 10000}; return true;
    case UNIT_TENTH_PPI: f = {254, 1000}; return true;
    default: return false;
    }
}

// True for the units whose way in rounds with half of the multiplier.
bool rounds_on_the_way_in(uint16_t unit) { return unit == UNIT_DOTS_PER_MM || unit == UNIT_TENTH_PPI; }

} // namespace

uint32_t unit_convert(uint16_t from, uint32_t v, uint16_t to)
{
    // To dots per metre. Unknown codes count as dots per metre.
    uint32_t base = v;
    UnitFactors f{};
    if (factors_of(from, f)) {
        uint32_t half = rounds_on_the_way_in(from) ? f.m / 2 : 0;
        base = (v * f.m + half) / f.d;
    }
    // From dots per metre to the target.
    if (!factors_of(to, f))
        return base;
    return (base * f.d + f.d / 2) / f.m;
}

std::pair<uint16_t, uint32_t> unit_pack(uint16_t from, uint32_t v, uint16_t to)
{
    return {to, unit_convert(from, v, to)};
}

} // namespace vantu
