#pragma once
// How values are put into fixed-width fields. A value is truncated toward
// zero, as the fields are defined, but held within the field's range first:
// a magnitude that does not fit becomes the largest the field carries
// instead of wrapping, and NaN is sent as 0. Angles are brought into their
// range before they are scaled.

#include <cmath>
#include <limits>

namespace VskNet {

inline constexpr double pi = 3.14159265358979323846;
inline constexpr double two_pi = 2.0 * pi;

template <class Int>
Int truncClamp(double value) {
    constexpr double lo = static_cast<double>(std::numeric_limits<Int>::min());
    constexpr double hi = static_cast<double>(std::numeric_limits<Int>::max());
    if (std::isnan(value)) return 0;
    if (value <= lo) return std::numeric_limits<Int>::min();
    if (value >= hi) return std::numeric_limits<Int>::max();
    return static_cast<Int>(value);
}

// Degrees within [0, 360); NaN and infinities give 0.
inline double wrapDegrees(double deg) {
    if (!std::isfinite(deg)) return 0.0;
    if (deg >= 0.0 && deg < 360.0) return deg;
    double d = std::fmod(deg, 360.0);
    if (d < 0.0) d += 360.0;
    return d >= 360.0 ? 0.0 : d;
}

// Radians within [-pi, pi]; NaN and infinities give 0.
inline double wrapPi(double rad) {
    if (!std::isfinite(rad)) return 0.0;
    if (rad >= -pi && rad <= pi) return rad;
    return std::remainder(rad, two_pi);
}

// Radians within [0, 2 pi]; 2 pi itself stays. NaN and infinities give 0.
inline double wrapTwoPi(double rad) {
    if (!std::isfinite(rad)) return 0.0;
    if (rad >= 0.0 && rad <= two_pi) return rad;
    double r = std::fmod(rad, two_pi);
    if (r < 0.0) r += two_pi;
    return r;
}

// Within [lo, hi]; NaN gives 0 (inside every range used here).
inline double clampOrZero(double value, double lo, double hi) {
    if (std::isnan(value)) return 0.0;
    return value < lo ? lo : (value > hi ? hi : value);
}

}  // namespace VskNet
