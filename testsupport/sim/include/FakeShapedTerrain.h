#pragma once
// Ground of simple shapes on the sphere of radius 6378000 m around a centre
// point: a level plain, an inclined plane, a straight ridge of triangular
// section or a cone, standing on the plain's base elevation. The ground may
// end at a square extent around the centre, where queries find nothing.
// Triangles are small (about 10 m) and their corners lie on the shape, so
// their normals are the shape's own.

#include "FakeGround.h"

namespace vttest {

class FakeShapedTerrain : public FakeGround {
public:
    enum Shape { PLAIN, SLOPE, RIDGE, CONE };

    FakeShapedTerrain(double lat0, double lon0, double base = 0.0)
        : FakeGround(3e-5), lat0_(lat0), lon0_(lon0), base_(base) {}

    void setPlain() { shape_ = PLAIN; }
    // Ground rising toward the course (degrees clockwise from north) by
    // grade metres per metre, through the base elevation at the centre.
    void setSlope(double course, double grade);
    // A ridge along the axis course through the centre, height metres above
    // the base at its crest and falling linearly to the base at half_width
    // metres on either side.
    void setRidge(double axis_course, double height, double half_width);
    // A cone of height metres over the base, radius metres at its foot.
    void setCone(double height, double radius);
    // No ground farther than half_size metres north/south or east/west of
    // the centre; a negative value removes the limit.
    void setExtent(double half_size) { extent_ = half_size; }

    // The shape's elevation at the point, whatever the extent.
    double elevationAt(double lat, double lon) const override;
    bool hasGround(double lat, double lon) const override;

private:
    // Local metres north and east of the centre.
    void local(double lat, double lon, double& north, double& east) const;

    double lat0_;
    double lon0_;
    double base_;
    Shape shape_ = PLAIN;
    double course_ = 0.0;  // radians
    double grade_ = 0.0;
    double height_ = 0.0;
    double size_ = 1.0;
    double extent_ = -1.0;
};

}  // namespace vttest
