#pragma once
// Conversions between geographic and earth-centred coordinates on the sphere
// of Tzx::earth_radius. Earth-centred axes: x to latitude 0 / longitude 0,
// y to latitude 0 / longitude 90 E, z to the north pole.

#include "AmxPoint.h"
#include "AmxTransform3.h"

namespace TzxTools {

// Latitude and longitude in degrees, altitude in metres above the sphere.
AmxPoint3d geoToXYZ(double lat, double lon, double alt);

// Rotation from earth-centred axes to the local north-east-down frame at the
// point (degrees): its rows are the north, east and down unit vectors.
void calcEarthToLocal(double lat, double lon, AmxTransform3f& m);

// Great-circle course and distance on the navigation sphere (radians in and
// out, metres): the one of Amx::courseAndDistance, whose course runs
// counter-clockwise from north (due east gives 3π/2).
void courseAndDistance(double lat1, double lon1, double lat2, double lon2, double& course,
                       double& dist);

// Great-circle distance (m) between two points in degrees, at 111195 m per
// degree of arc (the distance the multiplayer server and the launcher share).
double calcGCDistance(double lat1, double lon1, double lat2, double lon2);

}  // namespace TzxTools
