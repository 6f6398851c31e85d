#include "FakeShapedTerrain.h"

#include <algorithm>
#include <cmath>

#include "Amx.h"
#include "TzxGeo.h"
#include "TzxSearchTriangle.h"

namespace vttest {

namespace {

AmxPoint3d earthPoint(double lat, double lon, double h) {
    double const r = Tzx::earth_radius + h;
    return AmxPoint3d(r * std::cos(lat * Amx::deg_to_rad) * std::cos(lon * Amx::deg_to_rad),
                      r * std::cos(lat * Amx::deg_to_rad) * std::sin(lon * Amx::deg_to_rad),
                      r * std::sin(lat * Amx::deg_to_rad));
}

}  // namespace

void FakeShapedTerrain::setSlope(double course, double grade) {
    shape_ = SLOPE;
    course_ = course * Amx::deg_to_rad;
    grade_ = grade;
}

void FakeShapedTerrain::setRidge(double axis_course, double height, double half_width) {
    shape_ = RIDGE;
    course_ = axis_course * Amx::deg_to_rad;
    height_ = height;
    size_ = half_width;
}

void FakeShapedTerrain::setCone(double height, double radius) {
    shape_ = CONE;
    height_ = height;
    size_ = radius;
}

void FakeShapedTerrain::local(double lat, double lon, double& north, double& east) const {
    north = (lat - lat0_) * Amx::deg_to_rad * Tzx::earth_radius;
    east = (lon - lon0_) * Amx::deg_to_rad * Tzx::earth_radius * std::cos(lat0_ * Amx::deg_to_rad);
}

double FakeShapedTerrain::elevationAt(double lat, double lon) const {
    double n, e;
    local(lat, lon, n, e);
    switch (shape_) {
    case SLOPE:
        return base_ + grade_ * (n * std::cos(course_) + e * std::sin(course_));
    case RIDGE: {
        // Distance across the axis.
        double const across = std::fabs(-n * std::sin(course_) + e * std::cos(course_));
        return base_ + height_ * std::max(0.0, 1.0 - across / size_);
    }
    case CONE:
        return base_ + height_ * std::max(0.0, 1.0 - std::hypot(n, e) / size_);
    case PLAIN:
        break;
    }
    return base_;
}

bool FakeShapedTerrain::hasGround(double lat, double lon) const {
    if (extent_ < 0.0) return true;
    double n, e;
    local(lat, lon, n, e);
    return std::fabs(n) <= extent_ && std::fabs(e) <= extent_;
}

bool FakeShapedTerrain::findTriangle(double lat, double lon, TzxSearchTriangle& tri) const {
    ++triangle_queries_;
    if (!hasGround(lat, lon)) {
        tri.releaseTile();
        return false;
    }
    // South-west, south-east, north corners with the point at the centroid.
    double const d = 3e-5;
    double const la[3] = {lat - d, lat - d, lat + 2.0 * d};
    double const lo[3] = {lon - d, lon + 2.0 * d, lon - d};
    tri.p0_ = earthPoint(la[0], lo[0], elevationAt(la[0], lo[0]));
    tri.p1_ = earthPoint(la[1], lo[1], elevationAt(la[1], lo[1]));
    tri.p2_ = earthPoint(la[2], lo[2], elevationAt(la[2], lo[2]));
    tri.w0_ = tri.w1_ = tri.w2_ = 1.0 / 3.0;
    tri.height_ = elevationAt(lat, lon);
    tri.strip_level_ = -1;
    tri.tile_error_ = 0.0f;
    tri.normal_dirty_ = true;
    return true;
}

double FakeShapedTerrain::calcElevation(double lat, double lon, double) const {
    return hasGround(lat, lon) ? elevationAt(lat, lon) : no_data;
}

bool FakeShapedTerrain::intersectRay(AmxPoint3d const&, AmxVector3d const&, double, AmxPoint3d&) const {
    return false;
}

}  // namespace vttest
