/*
 * Computes the height of simple ground shapes from the distance to a reference point. The setters
 * choose the shape and share course_, height_ and size_, so the last one called decides what
 * elevationAt returns.
 */
#include "FakeShapedTerrain.h"

#include <algorithm>
#include <cmath>

#include "Amx.h"
#include "TzxGeo.h"

namespace vttest {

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
    // Uses the cosine of the reference latitude, not of the point, so that the map stays linear
    // and a slope stays a plane.
    east = (lon - lon0_) * Amx::deg_to_rad * Tzx::earth_radius * std::cos(lat0_ * Amx::deg_to_rad);
}

double FakeShapedTerrain::elevationAt(double lat, double lon) const {
    double n, e;
    local(lat, lon, n, e);
    switch (shape_) {
    case SLOPE:
        // Rises towards the course: a grade of 0.1 on course 90 is 100 m above the base 1000 m to
        // the east.
        return base_ + grade_ * (n * std::cos(course_) + e * std::sin(course_));
    case RIDGE: {
        // Distance across the axis.
        double const across = std::fabs(-n * std::sin(course_) + e * std::cos(course_));
        // Falls linearly to the base: height 300 and half width 1000 give 150 at 500 m across.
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
    // A negative extent means unlimited ground; otherwise it is a square reaching that far each
    // way.
    if (extent_ < 0.0) return true;
    double n, e;
    local(lat, lon, n, e);
    return std::fabs(n) <= extent_ && std::fabs(e) <= extent_;
}

}  // namespace vttest
