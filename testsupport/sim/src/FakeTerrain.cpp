/*
 * Intersects a ray with a sphere of earth radius plus a constant elevation by solving a quadratic
 * for the ray parameter.
 */
#include "FakeTerrain.h"

#include <cmath>

#include "Amx.h"
#include "TzxGeo.h"

namespace vttest {

bool FakeTerrain::intersectRay(AmxPoint3d const& origin, AmxVector3d const& dir, double max_dist,
                               AmxPoint3d& hit) const {
    // |o + t d| = R for the smallest t >= 0.
    double const r = Tzx::earth_radius + elevation_;
    AmxVector3d const o(origin.x, origin.y, origin.z);
    double const a = dir.length2();
    if (a <= 0.0) return false;
    double const b = 2.0 * o.dot(dir);
    double const c = o.length2() - r * r;
    double const disc = b * b - 4.0 * a * c;
    if (disc < 0.0) return false;
    double const sq = std::sqrt(disc);
    double t = (-b - sq) / (2.0 * a);
    // The near crossing lies behind an origin inside the sphere, so the far one is tried.
    if (t < 0.0) t = (-b + sq) / (2.0 * a);
    // dir need not have unit length, so t is scaled to a distance before the comparison.
    if (t < 0.0 || t * std::sqrt(a) > max_dist) return false;
    hit = origin + dir * t;
    return true;
}

}  // namespace vttest
