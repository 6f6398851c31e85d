#pragma once
// Ground distances turned into arcs the way the cameras place eyes and
// viewpoints: as nautical miles, one minute of arc each (a sphere of
// 1852 x 10800 / pi m, not the earth radius of the rest of the simulator).

#include <cmath>

namespace VskGreatCircle {

// Radians of arc for metres along the ground.
inline double metresToArc(double metres) { return metres * 0.0005399568 * 0.0002908882086657216; }

// The point an arc delta from (lat1, lon1) along the bearing (all radians,
// bearing clockwise from north); the longitude brought into -pi..pi.
inline void destination(double lat1, double lon1, double bearing, double delta, double& lat2, double& lon2) {
    lat2 = std::asin(std::sin(lat1) * std::cos(delta) + std::cos(lat1) * std::sin(delta) * std::cos(bearing));
    lon2 = lon1;
    double const c = std::cos(lat2);
    if (std::abs(c) >= 1e-9) {
        // Rounding may carry the sine a hair past 1 near the poles.
        double const s = std::sin(bearing) * std::sin(delta) / c;
        lon2 += std::asin(std::fmax(-1.0, std::fmin(1.0, s)));
    }
    if (lon2 > M_PI) lon2 -= 2.0 * M_PI;
    if (lon2 < -M_PI) lon2 += 2.0 * M_PI;
}

}  // namespace VskGreatCircle
