#pragma once
// The uphill walk that puts a thermal's foot on the hill top above the
// point where it was drawn. The weather of the simulator and the server's
// shared thermals use this one walk, each with its own ground lookup (the
// server's serves the network on its way).

#include <functional>

#include "AmxVector.h"

class TzxSearchTriangle;

namespace TzxTools {

// Fills the record with the ground at (lat, lon) in degrees; false where
// there is none.
using TriangleLookup = std::function<bool(double lat, double lon, TzxSearchTriangle& tri)>;

// Slope of the ground under a north-east-down normal, degrees (flat: 0).
double slopeDegrees(AmxVector3d const& normal);
// Bearing of steepest ascent under the normal, degrees clockwise from north
// in [0, 360).
double uphillBearing(AmxVector3d const& normal);

// Walks from (lat, lon) along the bearing (degrees clockwise from north) in
// steps of 50 m, or of 2.5 m per degree of slope where the ground is
// steeper than 5 degrees, at most 50 steps. A step is taken while the
// ground ahead is not below elevation; the point and elevation then move
// there (the bare ground height). The walk ends at the first lower point or
// where the lookup finds no ground. tri holds the last lookup's answer.
void findLocalMaximum(TriangleLookup const& lookup, double& lat, double& lon, double& elevation,
                      TzxSearchTriangle& tri, double bearing);

}  // namespace TzxTools
