#pragma once
// The tolerance every geometry and calculation comparison uses: model coordinates are kept as
// multiples of 1e-5, and two reals closer than that are the same value.

#include <cmath>

namespace geometry {

inline constexpr double Tolerance = 0.00001;

inline bool cmp(double a, double b) {
    return std::fabs(a - b) <= Tolerance;
}

// Round to a multiple of 1e-5; halves go to the even neighbour.
inline double RoundTo5Digits(double v) {
    return std::nearbyint(v / Tolerance) * Tolerance;
}

} // namespace geometry
