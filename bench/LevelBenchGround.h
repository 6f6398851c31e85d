/*
 * Answers ground queries without terrain data: elevations come straight from the stored value, and
 * triangles are built on the spot around the point asked about, on a sphere raised by that same
 * value.
 */
#pragma once
// Level ground at a fixed elevation for the benchmarks: a small triangle
// around every point, so ground queries cost what a found triangle costs.

#include <cmath>

#include "Amx.h"
#include "TzxGeo.h"
#include "TzxGroundQuery.h"
#include "TzxSearchTriangle.h"

class LevelBenchGround : public TzxGroundQuery {
public:
    explicit LevelBenchGround(double elevation) : elevation_(elevation) {}

    bool findTriangle(double lat, double lon, TzxSearchTriangle& tri) const override {
        double const d = 1e-4;
        tri.p0_ = point(lat - d, lon - d);
        tri.p1_ = point(lat - d, lon + 2 * d);
        tri.p2_ = point(lat + 2 * d, lon - d);
        // The corner offsets cancel, -d - d + 2d = 0 in latitude and in longitude, so the queried
        // point is the centroid and its three weights are equal and sum to 1.
        tri.w0_ = tri.w1_ = tri.w2_ = 1.0 / 3.0;
        tri.height_ = elevation_;
        tri.normal_dirty_ = true;
        return true;
    }
    double calcElevation(double, double, double) const override { return elevation_; }
    bool intersectRay(AmxPoint3d const&, AmxVector3d const&, double, AmxPoint3d&) const override { return false; }

private:
    AmxPoint3d point(double lat, double lon) const {
        double const r = Tzx::earth_radius + elevation_;
        return AmxPoint3d(r * std::cos(lat * Amx::deg_to_rad) * std::cos(lon * Amx::deg_to_rad),
                          r * std::cos(lat * Amx::deg_to_rad) * std::sin(lon * Amx::deg_to_rad),
                          r * std::sin(lat * Amx::deg_to_rad));
    }

    double elevation_;
};
