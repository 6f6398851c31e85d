// The winch's cable force, its limits and release, the drum's control and
// limits, the free end's pull-in, the drawn cable and a peer's winch, on a
// bare glider placed by hand.

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "Amx.h"
#include "TestSupport.h"
#include "VskAircraft.h"
#include "VskAircraftConfig.h"
#include "VskOptions.h"
#include "hooks/VskTowHook.h"
#include "launch/VskWinch.h"

namespace {

// Seconds per step, so 50 steps make one second.
double constexpr dt = 0.02;

// A glider at 47N 8E, 100 m up, heading north, the winch on the ground
// (0 m) north of it; hook at the cg.
struct Winch : ::testing::Test {
    VskAircraft glider;
    VskWinch winch;
    VskOptions options;

    // The hook is made attached and the speed asked for is 100 km/h, given in m/s. No step runs
    // here, so each test still has the winch's first step ahead of it.
    Winch() {
        glider.config_->winch_hook_pos_ = AmxPoint3d(0.0, 0.0, 0.0);
        glider.config_->winch_speed_ = 100.0 / 3.6;
        glider.winch_hook_ = new VskTowHook;
        glider.winch_hook_->attached_ = true;
        placeGlider(100.0, 0.0);
        placeWinch(800.0);
    }
    // Positive pitch is nose up. Position, earth-to-local frame and rotations are set together so
    // that the hook's force comes out in axes that match the placed glider.
    void placeGlider(double alt, double pitch_deg) {
        glider.setPosition(47.0, 8.0, alt);
        glider.updateEarthToLocal(47.0, 8.0);
        glider.setRotations(0.0, pitch_deg * Amx::deg_to_rad, 0.0);
    }
    // Metres north become degrees of latitude over a 6378 km radius: 800 m is about 0.0072
    // degrees.
    void placeWinch(double north) { winch.setPosition(47.0 + north / 6378000.0 * Amx::rad_to_deg, 8.0, 0.0); }
    // Straight line to the winch, valid as the hook's distance only because the hook sits at the
    // cg. With the default placing, 800 m along and 100 m up give about 806 m.
    double hookDistance() const {
        AmxVector3d const d(glider.pos_ecef_.x - winch.winch_pos_.x, glider.pos_ecef_.y - winch.winch_pos_.y,
                            glider.pos_ecef_.z - winch.winch_pos_.z);
        return d.length();
    }
};

TEST_F(Winch, LengthLimitFollowsTheCableAndTheOption) {
    // The limit is the cable plus 200 m until the option caps it: 800 m gives 1000 m, while 2500 m
    // gives 2000 m instead of 2700 m.
    struct Case {
        double length, max_length;
    } const cases[] = {{800.0, 1000.0}, {2500.0, 2000.0}};
    for (auto const& c : cases) {
        winch.initialize(c.length, glider, options);
        EXPECT_EQ(winch.cable_length_, c.length);
        EXPECT_EQ(winch.max_length_, c.max_length);
    }
    // A first step that finds the hook farther than the limit moves it.
    VskWinch far;
    far.setPosition(47.0 + 2500.0 / 6378000.0 * Amx::rad_to_deg, 8.0, 0.0);
    far.initialize(2500.0, glider, options);
    far.timeStep(dt, glider);
    // The limit is taken from the measured length before the drum reels in, so that step's reeling
    // is added back.
    EXPECT_NEAR(far.max_length_, far.cable_length_ + 200.0 + far.drum_omega_ * dt, 1e-9);
    EXPECT_TRUE(far.running_);
}

TEST_F(Winch, FirstStepMeasuresTheCableAndPullsWithHalfItsWeight) {
    // 700 m is deliberately not the real distance of about 806 m: the first step must replace it
    // by what it measures.
    winch.initialize(700.0, glider, options);
    winch.timeStep(dt, glider);
    double const measured = hookDistance();
    EXPECT_NEAR(winch.cable_length_, measured - (1.0 / 3.6) * dt, 1e-6) << "then reeled at 1 km/h";
    EXPECT_NEAR(winch.target_speed_, 100.0 / 3.6, 1e-12);
    EXPECT_EQ(winch.tension_, 0.0);
    // Half of 0.015 kg per metre over about 806 m is some 59 N. It reaches the hook although
    // tension_ is zero, since tension_ here leaves the weight out.
    double const half_weight = 0.5 * 0.015 * measured * 9.80665;
    EXPECT_NEAR(glider.winch_hook_->force_.length(), half_weight, 0.01 * half_weight);
    EXPECT_GT(glider.winch_hook_->force_.z, 0.0) << "the weight pulls down";

    // Slack: no spring force, and no stretch remembered.
    placeGlider(90.0, 0.0);
    // A stale stretch is planted to show that the slack step clears it. Ten metres lower the hook
    // is about 1 m nearer than the cable is long.
    winch.prev_stretch_ = 3.0;
    winch.timeStep(dt, glider);
    EXPECT_EQ(winch.prev_stretch_, 0.0);
}

TEST_F(Winch, DrumReelsSlowlyUntilTautThenArmsThenControls) {
    winch.initialize(800.0, glider, options);
    glider.tas_ = 10.0;
    winch.timeStep(dt, glider);  // first step
    EXPECT_NEAR(winch.drum_omega_, 1.0 / 3.6, 1e-12);
    EXPECT_FALSE(winch.reeling_);
    // Shortened only after the first step, which would overwrite the length with the measured one.
    // From here each step advances one stage: reeling, arming, then torque.
    winch.cable_length_ -= 1.0;  // taut by a metre
    winch.timeStep(dt, glider);
    EXPECT_TRUE(winch.reeling_);
    EXPECT_NEAR(winch.drum_omega_, 1.0 / 3.6, 1e-12);
    winch.timeStep(dt, glider);
    EXPECT_TRUE(winch.control_armed_);
    EXPECT_NEAR(winch.drum_omega_, 1.0 / 3.6, 1e-12) << "the arming step leaves the drum alone";
    winch.timeStep(dt, glider);
    EXPECT_EQ(winch.drum_torque_, 4000.0) << "far too slow: full torque";
    EXPECT_GT(winch.drum_omega_, 1.0 / 3.6);

    // Fast drum: the power limit caps the torque above 55.93 rad/s.
    winch.drum_omega_ = 60.0;
    winch.timeStep(dt, glider);
    EXPECT_EQ(winch.drum_power_, 223709.0);
    EXPECT_NEAR(winch.drum_torque_, 223709.0 / 60.0, 1e-9);
}

TEST_F(Winch, LimitsBreakReleaseAndEnd) {
    winch.initialize(800.0, glider, options);
    // The first step is used up here, as it would otherwise reset the cable length and limit
    // forced below.
    winch.timeStep(dt, glider);
    {
        // Over-tension and over-length in one step: both reported.
        winch.force_filter_.tau_ = 0.0;
        // A stretch of 200 m, unfiltered, passes the breaking force within this one step.
        winch.cable_length_ = hookDistance() - 200.0;
        winch.max_length_ = 10.0;
        vttest::StderrCapture err;
        winch.timeStep(dt, glider);
        EXPECT_EQ(err.text(), "Winch: Force too high, cable broke \nWinch: Cable length exceeded, cable released \n");
        EXPECT_TRUE(winch.broken_);
        EXPECT_FALSE(winch.running_);
        EXPECT_FALSE(glider.winch_hook_->attached_);
    }
    // The hook opens by itself when the cable pulls from more than 87
    // degrees below the longitudinal axis.
    struct Case {
        double pitch_deg;
        bool opens;
    } const cases[] = {{86.8, false}, {87.2, true}};
    for (auto const& c : cases) {
        VskWinch w;
        // Attached again for each case, because the preceding release leaves the shared glider's
        // hook open.
        glider.winch_hook_->attached_ = true;
        w.setPosition(47.0, 8.0, 0.0);  // straight below
        w.initialize(100.0, glider, options);
        placeGlider(100.0, 0.0);
        // Level, the cable would hang 90 degrees below the axis. Nose down by 3.2 degrees gives
        // 86.8 and holds; by 2.8 degrees gives 87.2 and opens.
        glider.setRotations(0.0, -(90.0 - c.pitch_deg) * Amx::deg_to_rad, 0.0);  // nose down toward the winch
        glider.updateEarthToLocal(47.0, 8.0);
        // Nose down by (90 - p): the cable is p degrees below the axis.
        vttest::StderrCapture err;
        w.timeStep(dt, glider);
        EXPECT_EQ(!glider.winch_hook_->attached_, c.opens) << c.pitch_deg;
        EXPECT_EQ(err.text(), c.opens ? "Winch: Towhook automatic release \n" : "");
    }
    // A cable shorter than 2 m ends the winch even while attached.
    VskWinch w;
    glider.winch_hook_->attached_ = true;
    // One metre below the glider, so the length measured on the first step is already under 2 m.
    w.setPosition(47.0, 8.0, 99.0);
    w.initialize(1.0, glider, options);
    w.timeStep(dt, glider);
    vttest::StderrCapture err;
    w.timeStep(dt, glider);
    EXPECT_FALSE(w.running_);
    EXPECT_NE(err.text().find("Winch: Done. \n"), std::string::npos);
}

TEST_F(Winch, FreeEndCannotBreakAndIsPulledInUnderItsParachute) {
    winch.initialize(800.0, glider, options);
    winch.timeStep(dt, glider);
    // Set by hand to skip the taut and arming stages, so the next step already shows the free
    // end's torque.
    winch.reeling_ = winch.control_armed_ = true;
    glider.winch_hook_->attached_ = false;
    winch.timeStep(dt, glider);
    EXPECT_TRUE(winch.parachuteOpen());
    EXPECT_EQ(winch.break_force_, 999999.9);
    EXPECT_EQ(winch.drum_torque_, 750.0);
    vttest::StderrCapture err;
    int steps = 0;
    // Capped at 200 s of simulated time, so a cable that never comes home fails the test instead
    // of hanging it.
    while (winch.running_ && steps < 200 * 50) {
        winch.timeStep(dt, glider);
        ++steps;
    }
    EXPECT_FALSE(winch.running_) << "pulled home";
    EXPECT_FALSE(winch.broken_);
    EXPECT_NE(err.text().find("Winch: Done. \n"), std::string::npos);
}

TEST_F(Winch, MissingHookIsReported) {
    delete glider.winch_hook_;
    glider.winch_hook_ = nullptr;
    vttest::StderrCapture err;
    winch.timeStep(dt, glider);
    EXPECT_EQ(err.text(), "VskWinch:308: failed assertion `glider.winchHook()'\n");
    // The step gave up before its first-step work, so a later step with a hook would still measure
    // the cable.
    EXPECT_TRUE(winch.first_step_);
}

TEST_F(Winch, CableIsDrawnStraightWhenTautAndSaggingWhenSlack) {
    winch.initialize(800.0, glider, options);
    AmxPoint3d const origin(winch.winch_pos_);
    // No step is taken, as the first would replace this length. Shorter than the distance draws
    // two end points; longer draws ten segments, hence 11 points.
    winch.cable_length_ = 10.0;
    winch.updateGfx(origin);
    EXPECT_EQ(winch.point_count_, 2);
    winch.cable_length_ = 2000.0;
    winch.updateGfx(origin);
    EXPECT_EQ(winch.point_count_, 11);
}

TEST_F(Winch, PeerWinchFollowsTheHookThenFliesItsEndHome) {
    winch.initialize(800.0, glider, options);
    glider.winch_hook_->attached_ = false;
    AmxPoint3d const end = winch.end_pos_;
    // The second argument is a clock time in seconds, not a step length.
    winch.updateMP(glider, 10.0);
    EXPECT_EQ(winch.last_update_time_, 10.0);
    EXPECT_FALSE(winch.mp_visible_) << "nothing seen attached yet";
    EXPECT_EQ(winch.end_pos_.x, end.x);

    glider.winch_hook_->attached_ = true;
    winch.updateMP(glider, 10.5);
    EXPECT_TRUE(winch.mp_visible_);
    // Exactly the measured distance: unlike timeStep, nothing is reeled off in the same call.
    EXPECT_NEAR(winch.cable_length_, hookDistance(), 1e-6);

    glider.winch_hook_->attached_ = false;
    winch.updateMP(glider, 11.0);
    EXPECT_TRUE(winch.cable_released_);
    EXPECT_NEAR(winch.end_velocity_.length(), 20.0, 1e-9);
    EXPECT_TRUE(winch.running_);

    // An end below the winch stops it where it is.
    winch.end_pos_ = AmxPoint3d(winch.winch_pos_.x * 0.99999, winch.winch_pos_.y * 0.99999,
                                winch.winch_pos_.z * 0.99999);
    AmxPoint3d const low = winch.end_pos_;
    winch.updateMP(glider, 11.5);
    EXPECT_FALSE(winch.running_);
    EXPECT_EQ(winch.end_pos_.x, low.x);
}

TEST_F(Winch, TargetSpeedStepsStopAtTheirLimits) {
    winch.target_speed_ = 248.0;
    vttest::StderrCapture err;
    // In m/s, printed in km/h: 248 + 5 stops at 250, which is 900 km/h.
    winch.incTargetSpeed(5.0);
    winch.target_speed_ = 12.0;
    // The step down is passed as a negative number: 12 - 5 would be 7, but stops at 10, or 36
    // km/h.
    winch.decTargetSpeed(-5.0);
    EXPECT_EQ(winch.target_speed_, 10.0);
    EXPECT_EQ(err.text(), "Winch: Increasing speed to 900.000000\nWinch: Decreasing speed to 36.000000\n");
}

}  // namespace
