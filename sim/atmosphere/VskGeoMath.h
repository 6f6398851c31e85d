#pragma once
// Great-circle helpers of the weather code. Angles in radians, east
// longitudes positive; one arc minute counts as one nautical mile. Course and
// distance come from AmxGeo.h.

#include <algorithm>
#include <cmath>

#include "Amx.h"

namespace VskGeo {

// Metres to nautical miles to radians of arc.
inline constexpr double metersToArc(double m) { return m * 0.0005399568 * (Amx::deg_to_rad / 60.0); }

// The point d metres from (lat1, lon1) along the course (radians clockwise
// from north); the longitude stays in -pi..pi.
inline void destination(double lat1, double lon1, double course, double d, double& lat2, double& lon2) {
    double const delta = metersToArc(d);
    lat2 = std::asin(
        std::clamp(std::sin(lat1) * std::cos(delta) + std::cos(lat1) * std::sin(delta) * std::cos(course), -1.0, 1.0));
    lon2 = lon1;
    if (std::fabs(std::cos(lat2)) >= 1e-9)
        lon2 = lon1 + std::asin(std::clamp(std::sin(delta) * std::sin(course) / std::cos(lat2), -1.0, 1.0));
    if (lon2 > Amx::pi) lon2 -= Amx::twopi;
    if (lon2 < -Amx::pi) lon2 += Amx::twopi;
}

}  // namespace VskGeo
