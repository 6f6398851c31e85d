#pragma once
// Level ground on the sphere of radius 6378000 m at an adjustable
// elevation: every point has a small upward-facing triangle centred on it.

#include "FakeGround.h"

namespace vttest {

class FakeTerrain : public FakeGround {
public:
    explicit FakeTerrain(double elevation = 0.0) : FakeGround(1e-4), elevation_(elevation) {}

    void setElevation(double elevation) { elevation_ = elevation; }
    double elevation() const { return elevation_; }

    double elevationAt(double, double) const override { return elevation_; }
    // Where the ray meets the sphere of the ground's elevation.
    bool intersectRay(AmxPoint3d const& origin, AmxVector3d const& dir, double max_dist,
                      AmxPoint3d& hit) const override;

private:
    double elevation_;
};

}  // namespace vttest
