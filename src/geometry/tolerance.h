#pragma once
// The tolerance every geometry and calculation comparison uses: model coordinates are kept as
// multiples of 1e-5, and two reals closer than that are the same value.

#include <algorithm>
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

// Whole number nearest to v, halves to the even neighbour, kept well inside the int range so that
// a wild coordinate cannot overflow the conversion; not-a-number gives 0.
inline int RoundToInt(double v) {
    if (std::isnan(v)) {
        return 0;
    }
    constexpr double limit = 1 << 30;
    return static_cast<int>(std::nearbyint(std::clamp(v, -limit, limit)));
}

} // namespace geometry
