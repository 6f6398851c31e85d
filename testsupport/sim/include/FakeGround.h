#pragma once
// Ground given by its elevation at each point, on the sphere of radius
// Tzx::earth_radius. Where there is ground, every point has a small triangle
// centred on it (south-west, south-east and north corners, anticlockwise
// seen from above) whose corners lie on the ground, so its normal is the
// ground's own. The ground doubles derive from it and give the shape.

#include "TzxGroundQuery.h"

namespace vttest {

class FakeGround : public TzxGroundQuery {
public:
    // The ground's elevation at the point.
    virtual double elevationAt(double lat, double lon) const = 0;
    // Whether there is ground at the point; elsewhere a triangle search finds
    // nothing and the record forgets its tile.
    virtual bool hasGround(double, double) const { return true; }

    bool findTriangle(double lat, double lon, TzxSearchTriangle& tri) const override;
    double calcElevation(double lat, double lon, double resolution) const override;
    // Ray queries are not modelled here.
    bool intersectRay(AmxPoint3d const& origin, AmxVector3d const& dir, double max_dist,
                      AmxPoint3d& hit) const override;

    // Number of triangle searches answered.
    mutable int triangle_queries_ = 0;

protected:
    // corner: degrees of latitude and longitude from the point to the
    // triangle's corners.
    explicit FakeGround(double corner) : corner_(corner) {}

private:
    double corner_;
};

}  // namespace vttest
