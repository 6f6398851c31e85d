#pragma once
// Where the launch set-up puts the tug and the winch: a point a distance
// ahead of the glider along its longitudinal axis, on the sphere the
// simulator places things on, and the ground there.

#include "TzxGroundQuery.h"

class VskAircraft;

namespace Vsk {

struct GroundPoint {
    double lat = 0.0;        // degrees
    double lon = 0.0;        // degrees
    double elevation = 0.0;  // m
};

// The point d metres ahead of (lat0, lon0) for a longitudinal axis with north
// and east components n and e (the cosine is the start point's latitude's).
GroundPoint pointAhead(double lat0, double lon0, double n, double e, double d);

// The same ahead of the aircraft, with the ground's elevation there; false
// where no terrain holds the point.
bool groundAhead(VskAircraft const& aircraft, double d, TzxGroundQuery const& ground, GroundPoint& point);

// From the glider's to the tug's position: the rope laid out between the two
// tow hooks (forward x of each from its aircraft's position), half a metre
// slack.
double tugDistance(double glider_hook_x, double rope_length, double tug_hook_x);

// The winch's heading (degrees, [0, 360)) that turns its cable side toward a
// glider starting on the given heading.
double winchHeading(double start_heading);

}  // namespace Vsk
