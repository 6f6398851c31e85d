#include "AmxGeo.h"

#include <algorithm>
#include <cmath>

#include "Amx.h"

namespace {

// Great-circle arc in radians. The haversine keeps its digits on short arcs,
// where the arc cosine of the law of cosines has none left.
double arc(double lat1, double lon1, double lat2, double lon2, double cos1, double cos2) {
    double const s_lat = std::sin((lat1 - lat2) * 0.5);
    double const s_lon = std::sin((lon1 - lon2) * 0.5);
    // Rounding can push the haversine just past 1 for antipodal points.
    double const h = std::clamp(s_lat * s_lat + cos1 * cos2 * s_lon * s_lon, 0.0, 1.0);
    return 2.0 * std::asin(std::sqrt(h));
}

}  // namespace

namespace Amx {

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

    // Clockwise bearing from atan2, which needs no clamping. The north
    // component cos1 sin2 - sin1 cos2 cos(dlon) is written without the
    // difference of two near-equal products that loses it on short legs.
    double const dlon = lon2 - lon1;
    double const s_half = std::sin(dlon * 0.5);
    double const y = std::sin(dlon) * cos2;
    double const x = std::sin(lat2 - lat1) + 2.0 * std::sin(lat1) * cos2 * s_half * s_half;
    double bearing = std::atan2(y, x);
    if (bearing < 0.0) bearing += twopi;
    // Counter-clockwise course in (0, 2π].
    course = twopi - bearing;
    if (course <= 0.0) course += twopi;
}

double greatCircleDistance(double lat1, double lon1, double lat2, double lon2) {
    double const d = arc(lat1, lon1, lat2, lon2, std::cos(lat1), std::cos(lat2));
    return d < 1e-13 ? 0.0 : d * meters_per_radian;
}

}  // namespace Amx
