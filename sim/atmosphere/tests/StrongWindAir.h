#pragma once
// Weather in wind strong enough for lee waves around (45N, 6E), shared by the
// robustness tests and the random flights through the same air.

#include <cmath>
#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include "FakeSimulation.h"
#include "FakeTerrain.h"
#include "LocalGrid.h"
#include "TestSupport.h"
#include "TzxSearchTriangle.h"
#include "VskAtmosphere.h"
#include "VskSituation.h"

namespace weathertest {

// The weather's centre, by the names the tests use.
namespace strongwind {
inline constexpr vttest::LocalGrid grid{45.0, 6.0};
inline constexpr double lat0 = grid.lat0;
inline constexpr double lon0 = grid.lon0;
}  // namespace strongwind

// Thermals and sink over 10 km squares, wind of 12 m/s at the ground and
// 25 m/s from 3000 m.
inline VskSituation strongWindSituation() {
    VskSituation stn;
    stn.thermal_area = 10.0;
    stn.max_num_thermals = 200;
    stn.max_num_sink = 100;
    stn.wind_layers.push_back({0.0, 270.0, 12.0});
    stn.wind_layers.push_back({3000.0, 250.0, 25.0});
    return stn;
}

// Level ground that answers any query, even one at a point that is not a
// number, as a terrain that clamps its tile lookup would.
class AnsweringGround : public vttest::FakeTerrain {
public:
    using vttest::FakeTerrain::FakeTerrain;
    bool findTriangle(double lat, double lon, TzxSearchTriangle& tri) const override {
        bool const real = std::isfinite(lat) && std::isfinite(lon);
        return FakeTerrain::findTriangle(real ? lat : strongwind::lat0, real ? lon : strongwind::lon0, tri);
    }
};

// Weather over level ground around (45N, 6E) in wind strong enough for lee
// waves, with no items yet.
class VskAtmosphereFrameTest : public ::testing::Test {
protected:
    VskAtmosphereFrameTest() : ground_(300.0) {
        srandom(777);
        atm_ = std::make_unique<VskAtmosphere>(&ground_, strongwind::grid.square(60000.0));
        VskSituation stn = strongWindSituation();
        stn.max_num_thermals = 100;
        stn.max_num_sink = 40;
        atm_->initialize(stn);
        atm_->setWeatherTime(10 * 3600 * 1000);
    }
    ~VskAtmosphereFrameTest() override {
        atm_.reset();
        err_.text();
    }

    vttest::FakeSimulation sim_;
    vttest::StderrCapture err_;
    AnsweringGround ground_;
    std::unique_ptr<VskAtmosphere> atm_;
};

}  // namespace weathertest
