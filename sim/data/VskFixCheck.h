#pragma once
// Fixes from the network, a tracker or a file are refused unless they can be
// a place on the globe at a height a glider reaches.

#include <cmath>

namespace VskFixCheck {

inline constexpr double min_altitude = -1000.0;  // m
inline constexpr double max_altitude = 30000.0;  // m

inline bool onGlobe(double lat, double lon, double alt) {
    return std::isfinite(lat) && std::isfinite(lon) && std::isfinite(alt) && std::fabs(lat) <= 90.0 &&
           std::fabs(lon) <= 180.0 && alt >= min_altitude && alt <= max_altitude;
}

}  // namespace VskFixCheck
