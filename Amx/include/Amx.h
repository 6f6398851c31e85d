#pragma once
// Numeric constants of the math toolkit. Angles are radians inside the math;
// files and user-facing values are degrees.

#include <limits>
#include <numbers>

namespace Amx {

// The one set of angle constants of the suite; no file keeps its own copy.
inline constexpr double pi = std::numbers::pi;
inline constexpr double halfpi = pi / 2.0;
inline constexpr double twopi = 2.0 * pi;
inline constexpr double deg_to_rad = pi / 180.0;
inline constexpr double rad_to_deg = 180.0 / pi;

// Margin of the convex-hull turn test; writable on purpose.
inline double tolerance = 0.0;

}  // namespace Amx

// Marks a real value that is not set yet.
inline constexpr double AmxUndefReal = std::numeric_limits<double>::max();
