// The demo aircraft started in awkward states (no airspeed, straight up or
// down, backwards, inverted, very fast, very high, at rest on the ground,
// in a gusty crosswind) fly on with finite numbers.

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "Amx.h"
#include "FakeFlightModule.h"
#include "FakeSimulation.h"
#include "VskAircraft.h"
#include "VskAircraftControls.h"
#include "VskDataDir.h"

namespace {

std::string const demo_data_dir = std::string(VT_TEST_DATA) + "/../../../../data";

TEST(VskAircraftEdgeStates, DemoAircraftStayFiniteFromAwkwardStarts) {
    std::string const saved = Vsk::data_dir;
    Vsk::data_dir = demo_data_dir;
    double const deg = Amx::deg_to_rad;
    struct Start {
        char const* what;
        double alt, v, heading, pitch, roll;
        bool on_ground;
        bool gusty;
    } const starts[] = {
        {"standing still in the air", 1000.0, 0.0, 0.0, 0.0, 0.0, false, false},
        {"straight up", 1000.0, 30.0, 0.0, 90.0 * deg, 0.0, false, false},
        {"straight up without speed", 1000.0, 0.0, 0.0, 90.0 * deg, 0.0, false, false},
        {"straight down", 1000.0, 40.0, 0.0, -90.0 * deg, 0.0, false, false},
        {"backwards", 1000.0, -20.0, 0.0, 0.0, 0.0, false, false},
        {"inverted", 1000.0, 35.0, 1.0, 0.0, 180.0 * deg, false, false},
        {"knife edge", 1000.0, 35.0, 2.0, 0.0, 90.0 * deg, false, false},
        {"very fast", 1000.0, 300.0, 0.0, 0.0, 0.0, false, false},
        {"very high", 30000.0, 60.0, 0.0, 0.0, 0.0, false, false},
        {"over the pole", 1000.0, 30.0, 0.0, 0.0, 0.0, false, false},
        {"at rest on the ground", 0.0, 0.0, 3.0, 0.0, 0.0, true, false},
        {"rolling on the ground in a gusty crosswind", 0.0, 10.0, 0.5, 0.0, 0.0, true, true},
    };
    for (char const* name : {"stdcirrus", "pawnee", "antares20e"}) {
        for (Start const& s : starts) {
            SCOPED_TRACE(std::string(name) + ": " + s.what);
            vttest::FakeSimulation sim;
            vttest::FakeFlightModule module{sim};
            module.terrain_.setElevation(200.0);
            if (s.gusty) {
                module.atmosphere_.wind_.set(0.0, 15.0, 0.0);
                module.atmosphere_.turbulence_ = 1.0;
            }
            VskAircraft ac;
            ASSERT_TRUE(ac.initialize((demo_data_dir + "/aircraft/" + name).c_str(), "aircraft.cfg", module))
                << sim.logText();
            double const lat = std::string(s.what) == "over the pole" ? 89.9999 : 47.0;
            ac.setPosition(lat, 8.0, s.on_ground ? 200.5 : s.alt);
            ac.setRotations(s.heading, s.pitch, s.roll);
            ac.setVelocity(s.v);
            if (ac.controls_) {
                ac.controls_->airbrakes_ = 0.5;
                ac.controls_->throttle_ = 1.0;
                ac.controls_->elevator_ = -1.0;
                ac.controls_->ailerons_ = 1.0;
                ac.controls_->rudder_ = -1.0;
            }
            for (int k = 0; k < 250; ++k) ac.timeStep(0.02, module);
            EXPECT_TRUE(ac.v_ned_.isFinite());
            EXPECT_TRUE(ac.omega_.isFinite());
            EXPECT_TRUE(std::isfinite(ac.lat_) && std::isfinite(ac.lon_) && std::isfinite(ac.alt_));
            EXPECT_TRUE(std::isfinite(ac.alpha_) && std::isfinite(ac.beta_) && std::isfinite(ac.tas_));
            EXPECT_TRUE(std::isfinite(ac.heading_) && std::isfinite(ac.pitch_) && std::isfinite(ac.roll_));
            EXPECT_TRUE(std::isfinite(ac.te_vario_) && std::isfinite(ac.glide_ratio_));
            EXPECT_EQ(sim.logText().find("not finite"), std::string::npos) << sim.logText();
        }
    }
    Vsk::data_dir = saved;
}

// A step of no time (a paused frame) changes nothing into NaN.
TEST(VskAircraftEdgeStates, StepOfNoTimeKeepsTheStateFinite) {
    std::string const saved = Vsk::data_dir;
    Vsk::data_dir = demo_data_dir;
    for (char const* name : {"stdcirrus", "pawnee", "antares20e"}) {
        SCOPED_TRACE(name);
        vttest::FakeSimulation sim;
        vttest::FakeFlightModule module{sim};
        VskAircraft ac;
        ASSERT_TRUE(ac.initialize((demo_data_dir + "/aircraft/" + name).c_str(), "aircraft.cfg", module)) << sim.logText();
        ac.setPosition(47.0, 8.0, 1000.0);
        ac.setRotations(0.5, 0.0, 0.3);
        ac.setVelocity(30.0);
        for (int k = 0; k < 10; ++k) ac.timeStep(0.02, module);
        for (double dt : {0.0, 0.0, 0.02, 0.02}) {
            ac.timeStep(dt, module);
            EXPECT_TRUE(ac.v_ned_.isFinite() && ac.omega_.isFinite() && ac.accel_ned_.isFinite()) << dt;
            EXPECT_TRUE(std::isfinite(ac.alt_) && std::isfinite(ac.tas_) && std::isfinite(ac.eas_)) << dt;
            EXPECT_TRUE(std::isfinite(ac.turn_rate_) && std::isfinite(ac.te_vario_) && std::isfinite(ac.tas_rate_))
                << dt;
            EXPECT_TRUE(std::isfinite(ac.wing_flex_)) << dt;
        }
    }
    Vsk::data_dir = saved;
}

}  // namespace
