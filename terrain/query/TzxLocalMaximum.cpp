#include "TzxLocalMaximum.h"

#include <algorithm>
#include <cmath>

#include "Amx.h"
#include "TzxSearchTriangle.h"

namespace TzxTools {

namespace {

// Metres to nautical miles to radians of arc.
constexpr double metersToArc(double m) { return m * 0.0005399568 * (Amx::deg_to_rad / 60.0); }

}  // namespace

double slopeDegrees(AmxVector3d const& n) { return std::acos(std::clamp(-n.z, -1.0, 1.0)) / Amx::deg_to_rad; }

double uphillBearing(AmxVector3d const& n) {
    double b = std::atan2(n.y, n.x) / Amx::deg_to_rad + 180.0;
    b = std::fmod(b, 360.0);
    if (b < 0.0) b += 360.0;
    return b;
}

void findLocalMaximum(TriangleLookup const& lookup, double& lat, double& lon, double& elevation,
                      TzxSearchTriangle& tri, double bearing) {
    double step = 50.0;
    double const theta = bearing * Amx::deg_to_rad;
    for (int i = 0; i < 50; ++i) {
        double const delta = metersToArc(step);
        double const phi = lat * Amx::deg_to_rad;
        double const lambda = lon * Amx::deg_to_rad;
        double const phi2 =
            std::asin(std::clamp(std::sin(phi) * std::cos(delta) + std::cos(phi) * std::sin(delta) * std::cos(theta),
                                 -1.0, 1.0));
        double lambda2 = lambda;
        if (std::fabs(std::cos(phi2)) >= 1e-9) {
            lambda2 = lambda + std::asin(std::clamp(std::sin(delta) * std::sin(theta) / std::cos(phi2), -1.0, 1.0));
            if (lambda2 > Amx::pi) lambda2 -= Amx::twopi;
            if (lambda2 < -Amx::pi) lambda2 += Amx::twopi;
        }
        if (!lookup(phi2 / Amx::deg_to_rad, lambda2 / Amx::deg_to_rad, tri)) return;
        double const e2 = tri.height_;
        double const slope = slopeDegrees(tri.getSmoothNormal());
        if (slope > 5.0) step = slope * 50.0 / 20.0;
        if (elevation > e2) return;
        elevation = e2;
        lat = phi2 / Amx::deg_to_rad;
        lon = lambda2 / Amx::deg_to_rad;
    }
}

}  // namespace TzxTools
