#pragma once
// Number conversions shared by the image code.

#include <climits>
#include <cmath>

namespace Nyx {

// Truncation toward zero that stays defined for every double: values beyond
// the int range give its ends, NaN gives 0.
inline int truncToInt(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT_MAX;
    if (v <= -2147483648.0) return INT_MIN;
    return static_cast<int>(v);
}

// Nearest int (halves away from zero), with the same ends as truncToInt.
inline int roundToInt(double v) { return truncToInt(v < 0.0 ? v - 0.5 : v + 0.5); }

}  // namespace Nyx
