#include "FakeTerrain.h"

#include <cmath>

#include "Amx.h"
#include "TzxGeo.h"
#include "TzxSearchTriangle.h"

namespace vttest {

namespace {

AmxPoint3d earthPoint(double lat, double lon, double h) {
    double const r = Tzx::earth_radius + h;
    double const phi = lat * Amx::deg_to_rad, lambda = lon * Amx::deg_to_rad;
    return AmxPoint3d(r * std::cos(phi) * std::cos(lambda), r * std::cos(phi) * std::sin(lambda), r * std::sin(phi));
}

}  // namespace

bool FakeTerrain::findTriangle(double lat, double lon, TzxSearchTriangle& tri) const {
    ++triangle_queries_;
    // South-west, south-east, north: anticlockwise seen from above, with the
    // point at the centroid.
    double const d = 1e-4;
    tri.p0_ = earthPoint(lat - d, lon - d, elevation_);
    tri.p1_ = earthPoint(lat - d, lon + 2.0 * d, elevation_);
    tri.p2_ = earthPoint(lat + 2.0 * d, lon - d, elevation_);
    tri.w0_ = tri.w1_ = tri.w2_ = 1.0 / 3.0;
    tri.height_ = elevation_;
    tri.strip_level_ = -1;
    tri.tile_error_ = 0.0f;
    tri.normal_dirty_ = true;
    return true;
}

double FakeTerrain::calcElevation(double, double, double) const { return elevation_; }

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
    if (t < 0.0) t = (-b + sq) / (2.0 * a);
    if (t < 0.0 || t * std::sqrt(a) > max_dist) return false;
    hit = origin + dir * t;
    return true;
}

}  // namespace vttest
