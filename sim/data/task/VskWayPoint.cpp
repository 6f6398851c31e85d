/*
 * Adapts the Amx great-circle functions, which take radians, to waypoints held in degrees, and
 * compares waypoints within small tolerances.
 */
#include "task/VskWayPoint.h"

#include <cmath>
#include <cstdio>

#include "Amx.h"
#include "AmxGeo.h"

void VskWayPoint::calcDistBearing(double lat, double lon, double& dist, double& bearing) const {
    double course = 0.0;
    // The given position goes first and the waypoint second, so the course leads towards the
    // waypoint; swapped, VskTaskPoint::isInside would test the opposite side.
    Amx::courseAndDistance(lat * Amx::deg_to_rad, lon * Amx::deg_to_rad, latitude * Amx::deg_to_rad,
                           longitude * Amx::deg_to_rad, course, dist);
    bearing = Amx::courseToHeading(course);
}

double VskWayPoint::calcDist(double lat, double lon) const {
    return Amx::greatCircleDistance(lat * Amx::deg_to_rad, lon * Amx::deg_to_rad, latitude * Amx::deg_to_rad,
                                    longitude * Amx::deg_to_rad);
}

bool VskWayPoint::operator==(VskWayPoint const& other) const {
    double const dlat = std::fabs(latitude - other.latitude);
    std::fprintf(stderr, "wp1\n%g - %g = %g\n", latitude, other.latitude, dlat);
    // 0.00001 degree of latitude is about 1.1 m on the ground; the same figure for the elevation
    // is a hundredth of a millimetre.
    if (dlat > 0.00001) return false;
    std::fprintf(stderr, "wp2\n");
    if (std::fabs(longitude - other.longitude) > 0.00001) return false;
    std::fprintf(stderr, "wp3\n");
    if (std::fabs(elevation - other.elevation) > 0.00001) return false;
    std::fprintf(stderr, "wp4\n");
    if (name != other.name) return false;
    std::fprintf(stderr, "wp ok\n");
    return true;
}
