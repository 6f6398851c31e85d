#pragma once
// Great-circle course and distance on the navigation sphere: angles in
// radians, east longitudes positive, one arc minute of great circle is one
// nautical mile.

#include "Amx.h"

namespace Amx {

// Metres per radian of great-circle arc (10800 / pi nautical miles).
inline constexpr double meters_per_radian = 3437.746770784939 * 1852.0;

// Great-circle distance (metres) and course from point 1 to point 2. The
// course grows counter-clockwise from north in (0, 2π]: a point due north has
// 2π, due east 3π/2, due south π. Coincident points (arc below 1e-13) give
// course and distance 0; input that is not a number gives not a number.
// Exact to rounding on short legs, exact north/south legs and at the poles.
void courseAndDistance(double lat1, double lon1, double lat2, double lon2, double& course, double& dist);

// The compass heading (degrees clockwise from north) of a course of
// courseAndDistance: 360 minus the course in degrees, so due north gives 0
// and coincident points (course 0) give 360.
inline double courseToHeading(double course) { return 360.0 - course * rad_to_deg; }

// The distance of courseAndDistance alone.
double greatCircleDistance(double lat1, double lon1, double lat2, double lon2);

}  // namespace Amx
