/*
 * Decides whether a position lies in a turnpoint's zone, using the distance and bearing computed
 * by the waypoint base class, and compares two turnpoints field by field once the base comparison
 * has passed.
 */
#include "task/VskTaskPoint.h"

#include <cmath>
#include <cstdio>

bool VskTaskPoint::isInside(double lat, double lon, double alt) const {
    if (alt > alt_limit) return false;
    if (oz == CYLINDER) return calcDist(lat, lon) < radius;

    double const half = oz == LINE ? 90.0 : angle2;
    if (calcDist(lat, lon) > radius) return false;
    double dist = 0.0, bearing = 0.0;
    calcDistBearing(lat, lon, dist, bearing);
    // Smaller angle between the bearing and angle1, in [-180, 180).
    double diff = std::fmod(bearing - angle1 + 540.0, 360.0);
    if (diff < 0.0) diff += 360.0;
    diff -= 180.0;
    // The bearing runs from the aircraft to the point. With angle1 0, an aircraft due south has
    // bearing 0, gives fmod(540, 360) - 180 = 0 and is inside; due north gives -180 and is
    // outside.
    return diff > -half && diff < half;
}

bool VskTaskPoint::operator==(VskTaskPoint const& other) const {
    std::fprintf(stderr, "tp1\n");
    if (!VskWayPoint::operator==(other)) return false;
    std::fprintf(stderr, "tp2\n");
    if (std::fabs(radius - other.radius) > 0.000001) return false;
    std::fprintf(stderr, "tp3\n");
    if (!(auto_angle && other.auto_angle) && std::fabs(angle1 - other.angle1) > 0.000001) return false;
    std::fprintf(stderr, "tp4\n");
    if (std::fabs(angle2 - other.angle2) > 0.000001) return false;
    std::fprintf(stderr, "tp5\n");
    if (std::fabs(alt_limit - other.alt_limit) > 0.000001) return false;
    std::fprintf(stderr, "tp6\n");
    if (auto_angle != other.auto_angle) return false;
    std::fprintf(stderr, "tp7\n");
    if (oz != other.oz) return false;
    std::fprintf(stderr, "ok\n");
    return true;
}
