// The holds fly the demo fleet: a heading change, a speed hold and the
// capture of a course line, on the sailplane and on the tug; and every
// glider a user flies holds the speed the remote control asks of the
// autopilot its definition names.

#include <cmath>

#include <gtest/gtest.h>

#include "PilotFlight.h"
#include "VskAutoPilot.h"
#include "VskPilotBuilder.h"
#include "engines/VskEngineModel.h"

namespace {

using namespace vttest;

struct HoldFlight : ::testing::TestWithParam<char const*> {
    DemoData data;
    FakeSimulation sim;
    FakeFlightModule module{sim};
    VskAircraft aircraft;
    VskAutoPilot* pilot = nullptr;

    void SetUp() override {
        ASSERT_TRUE(loadDemo(aircraft, GetParam(), module, sim));
        bool const powered = aircraft.engine_ != nullptr;
        if (powered) {
            aircraft.controls_->throttle_ = 0.6;
            startEngine(aircraft, module);
        }
        ASSERT_TRUE(trimAt(aircraft, module, 100.0, 1000.0));
        pilot = new VskAutoPilot;
        aircraft.autopilot_ = pilot;
        // Speed by pitch, wings by the roll hold, sideslip by the rudder.
        pilot->speed_target_ = 100.0 / 3.6;
        pilot->speed_filter_.reset(pilot->speed_target_);
        pilot->speed_pitch_on_ = pilot->speed_pitch_reset_ = true;
        pilot->pitch_on_ = pilot->pitch_reset_ = true;
        pilot->roll_on_ = pilot->roll_reset_ = true;
        pilot->rudder_on_ = true;
    }

    void fly(double seconds) {
        int const steps = static_cast<int>(std::lround(seconds / physics_dt));
        for (int i = 0; i < steps; ++i) aircraft.timeStep(physics_dt, module);
    }
};

TEST_P(HoldFlight, TurnsNinetyDegreesAndHoldsSpeed) {
    pilot->heading_target_ = 90.0;
    pilot->heading_bank_on_ = true;
    fly(30.0);
    double worst_speed = 0.0;
    for (int s = 30; s < 60; ++s) {
        fly(1.0);
        worst_speed = std::fmax(worst_speed, std::fabs(aircraft.eas_ * 3.6 - 100.0));
    }
    EXPECT_NEAR(normalizeDegrees(aircraft.heading_deg_ - 90.0), 0.0, 2.0);
    EXPECT_LT(worst_speed, 2.0) << "km/h off 100 in the second half minute";
}

TEST_P(HoldFlight, CapturesACourseLineWithinTheInterceptLimits) {
    // A line due north through a point 10 km ahead, 300 m to the west.
    double const west = 300.0 / (6366707.0 * std::cos(field_lat * Amx::deg_to_rad)) * Amx::rad_to_deg;
    pilot->addWayPoint(field_lat + 0.09, field_lon - west, "line", 0.0);
    pilot->course_ = 0.0;
    pilot->track_on_ = true;
    pilot->heading_bank_on_ = true;
    double worst_intercept_excess = -90.0;
    int const steps = static_cast<int>(120.0 / physics_dt);
    for (int i = 0; i < steps; ++i) {
        aircraft.timeStep(physics_dt, module);
        double const limit = std::max(30.0, std::min(0.3 * std::fabs(pilot->cross_track_), 90.0));
        worst_intercept_excess =
            std::fmax(worst_intercept_excess, std::fabs(normalizeDegrees(pilot->heading_target_)) - limit);
    }
    EXPECT_LE(worst_intercept_excess, 1e-9);
    EXPECT_LT(std::fabs(pilot->cross_track_), 5.0);
    EXPECT_NEAR(normalizeDegrees(aircraft.heading_deg_), 0.0, 2.0);
    EXPECT_NEAR(aircraft.eas_ * 3.6, 100.0, 2.0);
}

INSTANTIATE_TEST_SUITE_P(DemoFleet, HoldFlight, ::testing::Values("stdcirrus", "pawnee"));

// The speed command at 2500 m in still air: the glider flies the true
// speed to fly over the ground, about 13 % above its equivalent figure.
TEST(SpeedCommand, FliesTheTrueSpeedToFlyUpHigh) {
    DemoData data;
    FakeSimulation sim;
    FakeFlightModule module{sim};
    VskAircraft aircraft;
    ASSERT_TRUE(loadDemo(aircraft, "stdcirrus", module, sim));
    ASSERT_TRUE(trimAt(aircraft, module, 100.0, 2500.0));
    auto* pilot = new VskAutoPilot;
    aircraft.autopilot_ = pilot;
    pilot->speed_pitch_on_ = pilot->speed_pitch_reset_ = pilot->pitch_on_ = pilot->pitch_reset_ = true;
    pilot->speed_command_on_ = true;
    pilot->roll_on_ = pilot->roll_reset_ = pilot->rudder_on_ = true;
    int const steps = static_cast<int>(std::lround(1.0 / physics_dt));
    double sum = 0.0, true_stf = 0.0, eas_stf = 0.0;
    int n = 0;
    for (int s = 0; s < 60; ++s) {
        for (int i = 0; i < steps; ++i) aircraft.timeStep(physics_dt, module);
        if (s < 40) continue;
        sum += aircraft.v_ned_.length() * 3.6;
        true_stf += aircraft.calcTrueVSTF(module.atmosphere());
        eas_stf += aircraft.calcVSTF();
        ++n;
    }
    ASSERT_GT(true_stf, 1.08 * eas_stf) << "not high enough for the two to differ";
    EXPECT_NEAR(sum / n, true_stf / n, 0.03 * true_stf / n);
}

// A glider built as the simulator builds the player's, released as the
// demo situation releases it (level, 108 km/h, untrimmed, 700 m above the
// 540 m field), then "APSPD 1 90" sent to the remote control.
struct PlayerSpeedHold : ::testing::TestWithParam<char const*> {};

TEST_P(PlayerSpeedHold, HoldsNinetyWithinFiveAfterHalfAMinute) {
    DemoData data;
    FakeSimulation sim;
    FakeFlightModule module{sim};
    VskAircraft aircraft;
    VskPilotBuilder builder;
    std::string const dir = demo_data_dir + "/aircraft/" + GetParam();
    ASSERT_TRUE(aircraft.initialize(dir.c_str(), "aircraft.cfg", module, &builder)) << sim.logText();
    aircraft.setPosition(field_lat, field_lon, 1240.0);
    aircraft.updateEarthToLocal(field_lat, field_lon);
    aircraft.setRotations(0.0, 0.0, 0.0);
    aircraft.setVelocity(30.0);
    auto* pilot = dynamic_cast<VskAutoPilot*>(aircraft.autopilot_);
    ASSERT_NE(pilot, nullptr) << "the remote control's holds need the aircraft's autopilot";
    // As the remote control engages it: the target in single precision.
    pilot->speed_target_ = static_cast<double>(90.0f / 3.6f);
    pilot->speed_filter_.reset(pilot->speed_target_);
    pilot->speed_pitch_on_ = pilot->speed_pitch_reset_ = pilot->pitch_on_ = pilot->pitch_reset_ = true;
    pilot->speed_command_on_ = false;

    int const steps = static_cast<int>(std::lround(1.0 / physics_dt));
    double low = 1e9, high = -1e9;
    for (int s = 0; s < 60; ++s) {
        for (int i = 0; i < steps; ++i) aircraft.timeStep(physics_dt, module);
        if (s < 30) continue;
        low = std::fmin(low, aircraft.eas_ * 3.6);
        high = std::fmax(high, aircraft.eas_ * 3.6);
    }
    EXPECT_GE(low, 85.0);
    EXPECT_LE(high, 95.0);
}

INSTANTIATE_TEST_SUITE_P(DemoFleet, PlayerSpeedHold,
                         ::testing::Values("stdcirrus", "ls8", "ventus2", "twin2", "antares18s",
                                           "antares20e"));

}  // namespace
