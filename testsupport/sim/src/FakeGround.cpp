/*
 * Makes up a ground triangle around whatever point is asked for, with corner heights taken from
 * elevationAt. Both findTriangle and calcElevation ask hasGround first, and rays hit nothing here.
 */
#include "FakeGround.h"

#include <cmath>

#include "Amx.h"
#include "TzxGeo.h"
#include "TzxSearchTriangle.h"

namespace vttest {

namespace {

AmxPoint3d earthPoint(double lat, double lon, double h) {
    double const r = Tzx::earth_radius + h;
    double const la = lat * Amx::deg_to_rad, lo = lon * Amx::deg_to_rad;
    return AmxPoint3d(r * std::cos(la) * std::cos(lo), r * std::cos(la) * std::sin(lo), r * std::sin(la));
}

}  // namespace

bool FakeGround::findTriangle(double lat, double lon, TzxSearchTriangle& tri) const {
    ++triangle_queries_;
    if (!hasGround(lat, lon)) {
        tri.releaseTile();
        return false;
    }
    // The point at the centroid.
    double const d = corner_;
    // The offsets -d, -d and +2d add up to zero in latitude and longitude, which puts the queried
    // point at the centroid and makes equal weights of 1/3 right.
    double const la[3] = {lat - d, lat - d, lat + 2.0 * d};
    double const lo[3] = {lon - d, lon + 2.0 * d, lon - d};
    tri.p0_ = earthPoint(la[0], lo[0], elevationAt(la[0], lo[0]));
    tri.p1_ = earthPoint(la[1], lo[1], elevationAt(la[1], lo[1]));
    tri.p2_ = earthPoint(la[2], lo[2], elevationAt(la[2], lo[2]));
    tri.w0_ = tri.w1_ = tri.w2_ = 1.0 / 3.0;
    // Taken at the point itself, so on curved ground it can differ from the mean of the corners.
    tri.height_ = elevationAt(lat, lon);
    tri.strip_level_ = -1;
    tri.tile_error_ = 0.0f;
    tri.normal_dirty_ = true;
    return true;
}

double FakeGround::calcElevation(double lat, double lon, double) const {
    return hasGround(lat, lon) ? elevationAt(lat, lon) : no_data;
}

bool FakeGround::intersectRay(AmxPoint3d const&, AmxVector3d const&, double, AmxPoint3d&) const { return false; }

}  // namespace vttest
