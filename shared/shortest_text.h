// Numbers as the fewest decimal digits that read back as the same double
// (Dragonbox finds them), laid out the way printf and std::to_chars write
// such digits. Used by the saves' exact numbers and by hostsim's telemetry.
#pragma once

#include <cstdint>

namespace shared {

// x (finite, not zero) = ±significand × 10^(exponent - count + 1): the
// shortest digits that read back as x, and of those the nearest to it.
struct ShortestDecimal {
    std::uint64_t significand;  // count digits, no trailing zero
    int count;
    int exponent;  // of the first digit
    bool negative;
};
ShortestDecimal Shortest(double x);

// The digits at out in printf's %e form with no trailing zeros ("1.25e+05",
// "5e-324") or its %f form ("125000", "0.00125", "-3.5"); returns the end.
// At most 24 characters.
char* DecimalText(char* out, const ShortestDecimal& d, bool scientific);

// std::to_chars' shortest text of x: the fixed form where it is no longer
// than the scientific one (also for 0, -0, inf and nan, as it writes them).
// Returns the end; at most 24 characters.
char* ShortestText(char* out, double x);

}  // namespace shared
