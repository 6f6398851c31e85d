#include "task/VskWayPoint.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Amx.h"

namespace {

// Great-circle arc in radians (haversine form, exact also for short arcs).
double arc(double lat1, double lon1, double lat2, double lon2, double cos1, double cos2) {
    double const s_lat = std::sin((lat1 - lat2) * 0.5);
    double const s_lon = std::sin((lon1 - lon2) * 0.5);
    // Rounding can push the haversine just past 1 for antipodal points.
    double const h = std::clamp(s_lat * s_lat + cos1 * cos2 * s_lon * s_lon, 0.0, 1.0);
    return 2.0 * std::asin(std::sqrt(h));
}

}  // namespace

namespace Vsk {

void courseAndDistance(double lat1, double lon1, double lat2, double lon2, double& course, double& dist) {
    double const cos1 = std::cos(lat1);
    double const cos2 = std::cos(lat2);
    double const d = arc(lat1, lon1, lat2, lon2, cos1, cos2);
    if (d < 1e-13) {
        course = 0.0;
        dist = 0.0;
        return;
    }
    dist = d * meters_per_radian;

    // The clockwise bearing from atan2 needs no clamping; turned into the
    // counter-clockwise course in (0, 2π].
    double const dlon = lon2 - lon1;
    double const y = std::sin(dlon) * cos2;
    double const x = cos1 * std::sin(lat2) - std::sin(lat1) * cos2 * std::cos(dlon);
    double bearing = std::atan2(y, x);
    if (bearing < 0.0) bearing += Amx::twopi;
    course = Amx::twopi - bearing;
    if (course <= 0.0) course += Amx::twopi;
}

double distance(double lat1, double lon1, double lat2, double lon2) {
    double const d = arc(lat1, lon1, lat2, lon2, std::cos(lat1), std::cos(lat2));
    return d < 1e-13 ? 0.0 : d * meters_per_radian;
}

}  // namespace Vsk

void VskWayPoint::calcDistBearing(double lat, double lon, double& dist, double& bearing) const {
    double course = 0.0;
    Vsk::courseAndDistance(lat * Amx::deg_to_rad, lon * Amx::deg_to_rad, latitude * Amx::deg_to_rad,
                           longitude * Amx::deg_to_rad, course, dist);
    bearing = 360.0 - course * Amx::rad_to_deg;
}

double VskWayPoint::calcDist(double lat, double lon) const {
    return Vsk::distance(lat * Amx::deg_to_rad, lon * Amx::deg_to_rad, latitude * Amx::deg_to_rad,
                         longitude * Amx::deg_to_rad);
}

bool VskWayPoint::operator==(const VskWayPoint& other) const {
    double const dlat = std::fabs(latitude - other.latitude);
    std::fprintf(stderr, "wp1\n%g - %g = %g\n", latitude, other.latitude, dlat);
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
