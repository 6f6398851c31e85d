#pragma once
// Constants of the flight dynamics.

#include "TzxGeo.h"

namespace Vsk {

inline constexpr double eom_cycle = 50.0;         // physics steps per second
inline constexpr double gravity_accel = 9.80665;  // m/s2
inline constexpr double kmh2ms = 0.2777778;
inline constexpr double ms2kmh = 3.6;
inline constexpr double ms2kts = 1.9438446603753485;
inline constexpr double meter2feet = 3.2808399;
inline constexpr double earth_radius = Tzx::earth_radius;  // m, the sphere of all positions

}  // namespace Vsk
