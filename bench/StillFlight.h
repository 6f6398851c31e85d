#pragma once
// A flight in still standard air over level ground, headless: for the
// benchmarks that step aircraft without weather or terrain of their own.

#include "TzxGroundQuery.h"
#include "TzxSearchTriangle.h"
#include "VskAtmosphere.h"
#include "VskFlightContext.h"
#include "VskOptions.h"

namespace benchsupport {

// Level ground at a fixed height everywhere.
class FlatGround : public TzxGroundQuery {
public:
    explicit FlatGround(double height = 0.0) : height_(height) {}

    bool findTriangle(double, double, TzxSearchTriangle& tri) const override {
        tri.height_ = height_;
        return true;
    }
    double calcElevation(double, double, double) const override { return height_; }
    bool intersectRay(AmxPoint3d const&, AmxVector3d const&, double, AmxPoint3d&) const override { return false; }

private:
    double height_;
};

class StillFlight : public VskFlightContext {
public:
    explicit StillFlight(double ground = 0.0) : ground_(ground) {}

    VskAtmosphere const& atmosphere() const override { return air_; }
    TzxGroundQuery const& terrain() const override { return ground_; }
    VskOptions const& options() const override { return options_; }

private:
    VskAtmosphere air_;
    FlatGround ground_;
    VskOptions options_;
};

}  // namespace benchsupport
