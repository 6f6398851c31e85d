#pragma once
// The earth model of the terrain and of every ground query: a sphere.

#include "Amx.h"

namespace Tzx {

inline constexpr double earth_radius = 6378000.0;                   // m
inline constexpr double earth_circum = Amx::twopi * earth_radius;  // m
inline constexpr double meters_to_deg = 360.0 / earth_circum;

}  // namespace Tzx
