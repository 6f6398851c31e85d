// The air of the weather model as an aircraft state meets it.

#include <cmath>

#include <gtest/gtest.h>

#include "Amx.h"
#include "FakeShapedTerrain.h"
#include "FakeSimulation.h"
#include "LocalGrid.h"
#include "TzxGeo.h"
#include "VskAircraftState.h"
#include "VskAtmosphere.h"
#include "VskSink.h"
#include "VskSituation.h"
#include "VskThermal.h"

namespace {

constexpr double lat0 = 45.0;
constexpr double lon0 = 6.0;

constexpr vttest::LocalGrid grid{lat0, lon0};

// Level flight eastward at 25 m/s and 1000 m through a mature thermal and
// then a sink area: the state's updraft and angle of attack follow the air.
TEST(VskAtmosphereFlightTest, AnAircraftCrossingAThermalAndSinkMeetsRisingAndSinkingAir) {
    vttest::FakeSimulation sim;
    vttest::FakeShapedTerrain ground(lat0, lon0, 200.0);
    VskAtmosphere atm(&ground, VskGeoBounds{44.5, 5.3, 45.5, 6.7});
    VskSituation stn;
    stn.wind_layers.push_back({0.0, 0.0, 0.0});
    atm.initialize(stn);
    VskThermal* thermal = atm.addThermal(lat0, lon0, 205.0, 1800.0, 400.0, 4.0, 1.0, 1800.0, -1.0);
    VskSink* sink = atm.createSink(lat0, grid.east(2000.0));
    ASSERT_NE(thermal, nullptr);
    ASSERT_NE(sink, nullptr);
    atm.clock().advance(0.4 * std::min(1800.0, static_cast<double>(sink->duration_)));

    VskAircraftState state;
    state.initialize();
    state.setPosition(lat0, grid.east(-1000.0), 1000.0);
    state.setRotations(90.0 * Amx::deg_to_rad, 0.0, 0.0);
    state.setVelocity(25.0);
    double most_lift = 0.0, most_sink = 0.0, alpha_at_most_lift = 0.0;
    for (int i = 0; i < 50 * 160; ++i) {
        state.updatePosVelAtt(0.02, atm, ground);
        double const air = thermal->eval(state.lat_, state.lon_, state.alt_) +
                           sink->eval(state.lat_, state.lon_, state.alt_);
        ASSERT_NEAR(state.updraft_, air, 1e-9) << i;
        if (state.updraft_ > most_lift) {
            most_lift = state.updraft_;
            alpha_at_most_lift = state.alpha_;
        }
        most_sink = std::min(most_sink, state.updraft_);
    }
    // Through the core of the thermal and the sink area.
    EXPECT_GT(most_lift, 3.0);
    EXPECT_LT(most_sink, -1.0);
    // Rising air meets the wing from below: the angle of attack grows by
    // atan(lift / airspeed), which is what lifts a glider.
    EXPECT_NEAR(alpha_at_most_lift, std::atan2(most_lift, 25.0), 1e-6);
    EXPECT_NEAR(state.alt_, 1000.0, 1e-6);
}

}  // namespace
