// The multiplayer peer: fixes taken, extrapolated and blended, dead
// reckoning between them, and a real glider's circling followed from fixes
// sent once per second.

#include <cmath>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "Amx.h"
#include "CirclingFlight.h"
#include "PilotFlight.h"
#include "TzxTools.h"
#include "VskAircraftControls.h"
#include "VskMPAircraft.h"
#include "VskSimClock.h"

namespace {

using Fix = VskMPAircraft::MPFix;

struct Flight {
    vttest::FakeSimulation sim;
    vttest::FakeFlightModule module{sim};
};

Fix levelFix(double time, double lat, double lon, double alt, double v_north) {
    Fix f;
    f.time_ = time;
    f.latitude_ = lat;
    f.longitude_ = lon;
    f.altitude_ = alt;
    f.v_north_ = v_north;
    return f;
}

double metresBetween(double lat1, double lon1, double alt1, double lat2, double lon2, double alt2) {
    return (TzxTools::geoToXYZ(lat1, lon1, alt1) - TzxTools::geoToXYZ(lat2, lon2, alt2)).length();
}

}  // namespace

TEST(VskMPAircraft, FirstFixIsTakenAsItStands) {
    Flight f;
    VskMPAircraft peer;
    Fix fix = levelFix(100.0, 47.0, 8.0, 1200.0, 30.0);
    fix.heading_ = 1.0;
    fix.roll_ = 0.3;
    fix.acc_north_ = 0.5;
    peer.curr_time_ = 140.0;  // far ahead: still no extrapolation
    peer.newFix(fix);
    EXPECT_DOUBLE_EQ(peer.lat_, 47.0);
    EXPECT_DOUBLE_EQ(peer.alt_, 1200.0);
    EXPECT_NEAR(peer.heading_, 1.0, 1e-12);
    EXPECT_NEAR(peer.roll_, 0.3, 1e-12);
    EXPECT_DOUBLE_EQ(peer.v_ned_.x, 30.0);
    EXPECT_DOUBLE_EQ(peer.accel_ned_.x, 0.5);
    EXPECT_EQ(peer.smooth_steps_, 0);
    EXPECT_DOUBLE_EQ(peer.last_fix_.time_, 100.0);
}

TEST(VskMPAircraft, LaterFixIsExtrapolatedToThePeerClockAtMostTwoSeconds) {
    // Flying north at 50 m/s: the blend target lies where the fix would be
    // now, and no further than 100 steps of 1/50 s from it.
    struct Case {
        double fix_age;  // s, behind the peer's clock
        double moved;    // m the target lies north of the fix
    } const cases[] = {{-0.5, 0.0}, {0.0, 0.0}, {0.02, 0.0}, {1.0, 49.0}, {2.0, 99.0}, {10.0, 100.0}};
    for (Case const& c : cases) {
        Flight f;
        VskMPAircraft peer;
        peer.newFix(levelFix(0.0, 47.0, 8.0, 1000.0, 50.0));
        peer.curr_time_ = 500.0;
        peer.newFix(levelFix(500.0 - c.fix_age, 47.001, 8.0, 1000.0, 50.0));
        // After all blending steps (no dead reckoning: inactive) the
        // aircraft stands on the target.
        double const target_lat = peer.lat_ + peer.pos_corr_.x * peer.smooth_steps_;
        double const north = (target_lat - 47.001) * Amx::deg_to_rad * (Vsk::earth_radius + 1000.0);
        EXPECT_NEAR(north, c.moved, 1.2) << "fix age " << c.fix_age;
    }
}

TEST(VskMPAircraft, BlendsOverFewerStepsNearTheGround) {
    for (double height : {40.0, 50.0, 300.0}) {
        Flight f;
        VskMPAircraft peer;
        peer.newFix(levelFix(0.0, 47.0, 8.0, height, 0.0));
        peer.timeStep(0.02, f.module);  // finds the ground under it
        peer.newFix(levelFix(0.02, 47.0, 8.0, height, 0.0));
        EXPECT_EQ(peer.smooth_steps_, height < 50.0 ? 20 : 50) << height;
    }
}

TEST(VskMPAircraft, BlendingReachesTheNewStateAndDeadReckoningCarriesOn) {
    Flight f;
    VskMPAircraft peer;
    peer.newFix(levelFix(0.0, 47.0, 8.0, 1000.0, 0.0));
    // The new fix: 30 m east, climbing, with a new heading and speed.
    Fix fix = levelFix(0.0, 47.0, 8.0 + 30.0 / (Vsk::earth_radius * std::cos(47.0 * Amx::deg_to_rad)) *
                                            Amx::rad_to_deg,
                       1010.0, 20.0);
    fix.heading_ = 0.5;
    peer.newFix(fix);
    for (int i = 0; i < 50; ++i) peer.timeStep(0.02, f.module);
    // 50 steps blend the fix in; it moved 20 m north meanwhile.
    EXPECT_NEAR(peer.v_ned_.x, 20.0, 1e-9);
    EXPECT_NEAR(peer.heading_, 0.5, 0.01);  // linear blend, normalised each step
    double const east = (peer.lon_ - 8.0) * Amx::deg_to_rad * Vsk::earth_radius * std::cos(47.0 * Amx::deg_to_rad);
    double const north = (peer.lat_ - 47.0) * Amx::deg_to_rad * Vsk::earth_radius;
    EXPECT_NEAR(east, 30.0, 0.1);
    EXPECT_NEAR(north, 10.0, 1.0);  // the blended speed rose from 0 to 20
    EXPECT_NEAR(peer.alt_, 1010.0, 0.01);
    // Dead reckoning alone afterwards.
    double const lat = peer.lat_;
    for (int i = 0; i < 50; ++i) peer.timeStep(0.02, f.module);
    EXPECT_NEAR((peer.lat_ - lat) * Amx::deg_to_rad * (Vsk::earth_radius + 1010.0), 20.0, 0.01);
}

TEST(VskMPAircraft, NegatedQuaternionOfANewAttitudeStillTurnsTowardIt) {
    // The extrapolated quaternion may come out as -q; blending toward -q
    // must end at the new attitude, and the same attitude must stay put.
    for (double heading : {0.3, 0.0}) {
        Flight f;
        VskMPAircraft peer;
        peer.active_ = true;
        peer.newFix(levelFix(0.0, 47.0, 8.0, 1000.0, 0.0));
        peer.quat_ *= -1.0;  // same attitude, other sign
        Fix fix = levelFix(0.0, 47.0, 8.0, 1000.0, 0.0);
        fix.heading_ = heading;
        peer.newFix(fix);
        for (int i = 0; i < 60; ++i) peer.timeStep(0.02, f.module);
        EXPECT_NEAR(peer.heading_, heading, 0.01);
        EXPECT_NEAR(peer.roll_, 0.0, 1e-9);
    }
}

TEST(VskMPAircraft, ClockWrapsAtMidnight) {
    Flight f;
    VskMPAircraft peer;
    peer.curr_time_ = 86399.99;
    peer.timeStep(0.02, f.module);
    EXPECT_NEAR(peer.curr_time_, 0.01, 1e-6);
}

TEST(VskMPAircraft, AgeOfTheNewestFixAcrossMidnight) {
    VskMPAircraft peer;
    EXPECT_GT(peer.secondsSinceFix(), 1e9) << "no fix yet";
    struct Case {
        double fix, now, age;
    } const cases[] = {{100.0, 121.0, 21.0}, {100.0, 100.0, 0.0}, {86395.0, 16.0, 21.0}, {10.0, 5.0, -5.0}};
    for (Case const& c : cases) {
        peer.last_fix_.time_ = c.fix;
        peer.curr_time_ = c.now;
        EXPECT_NEAR(peer.secondsSinceFix(), c.age, 1e-9) << c.fix << " " << c.now;
    }
}

TEST(VskMPAircraft, ControlsAndWheelBrakeFollowTheFix) {
    struct Case {
        float airbrakes;
        double wheel_brake;
    } const cases[] = {{0.5f, 0.0}, {0.8f, 0.0}, {0.9f, 0.5}, {1.0f, 1.0}, {3.0f, 1.0}};
    for (Case const& c : cases) {
        Flight f;
        VskMPAircraft peer;
        peer.controls_ = new VskAircraftControls;
        peer.controls_->wheelbrakes_on_airbrakes_ = true;
        Fix fix = levelFix(0.0, 47.0, 8.0, 1000.0, 0.0);
        fix.airbrakes_ = c.airbrakes;
        fix.ailerons_ = -4.0f;
        fix.throttle_ = 2.0f;
        fix.gear_down_ = 1;
        peer.newFix(fix);
        peer.newFix(fix);
        EXPECT_NEAR(peer.controls_->wheel_brake_, c.wheel_brake, 1e-6) << c.airbrakes;
        EXPECT_DOUBLE_EQ(peer.controls_->ailerons_, -1.0);
        EXPECT_DOUBLE_EQ(peer.controls_->throttle_, 1.0);
        EXPECT_TRUE(peer.controls_->gear_down_);
    }
}

TEST(VskMPAircraft, FixesThatCannotBeAPlaceAreDroppedAndCounted) {
    double const nan = std::nan("");
    struct Case {
        char const* what;
        Fix fix;
    } cases[] = {{"nan latitude", levelFix(1.0, nan, 8.0, 1000.0, 0.0)},
                 {"latitude 91", levelFix(1.0, 91.0, 8.0, 1000.0, 0.0)},
                 {"longitude -181", levelFix(1.0, 47.0, -181.0, 1000.0, 0.0)},
                 {"altitude 30001", levelFix(1.0, 47.0, 8.0, 30001.0, 0.0)},
                 {"altitude -1001", levelFix(1.0, 47.0, 8.0, -1001.0, 0.0)},
                 {"infinite speed", levelFix(1.0, 47.0, 8.0, 1000.0, INFINITY)},
                 {"nan time", levelFix(nan, 47.0, 8.0, 1000.0, 0.0)},
                 {"10000 km/s north", levelFix(1.0, 47.0, 8.0, 1000.0, 1e7)},
                 {"50 g down", levelFix(1.0, 47.0, 8.0, 1000.0, 0.0)}};
    cases[8].fix.acc_down_ = 50.0 * 9.81;
    cases[5].fix.v_north_ = INFINITY;
    Flight f;
    VskMPAircraft peer;
    peer.newFix(levelFix(0.0, 46.0, 7.0, 500.0, 0.0));
    int n = 0;
    for (auto const& c : cases) {
        peer.newFix(c.fix);
        EXPECT_EQ(peer.dropped_fixes_, ++n) << c.what;
        EXPECT_DOUBLE_EQ(peer.lat_, 46.0) << c.what;
        EXPECT_EQ(peer.smooth_steps_, 0) << c.what;
    }
}

TEST(VskMPAircraft, FollowsACirclingGliderFromFixesOncePerSecond) {
    // The truth: the demo Standard Cirrus circling at 40 degrees bank. Its
    // state goes out once per second and arrives 0.3 s late.
    vttest::DemoData data;
    Flight f;
    VskAircraft glider;
    ASSERT_TRUE(vttest::loadDemo(glider, "stdcirrus", f.module, f.sim));
    ASSERT_TRUE(vttest::trimAt(glider, f.module, 90.0, 1500.0));
    vttest::BankSpeedHold hold(40.0 * Amx::deg_to_rad, 90.0 / 3.6);
    vttest::flyCircles(glider, f.module, hold, 20.0);  // settle into the turn

    VskMPAircraft peer;
    double const dt = vttest::physics_dt;
    int const latency = 15;  // steps
    Fix pending;
    int pending_at = -1;
    double worst = 0.0;
    double now = 0.0;
    for (int i = 0; i < 50 * 40; ++i) {
        if (i % 50 == 0) {
            pending = VskMPAircraft::motionOf(glider, now);
            pending_at = i + latency;
        }
        if (i == pending_at) peer.newFix(pending);
        hold.apply(glider, f.module, dt);
        glider.timeStep(dt, f.module);
        now += dt;
        if (peer.last_fix_.time_ >= 0.0) peer.timeStep(dt, f.module);
        else peer.curr_time_ = now;
        if (i > 50 * 3)
            worst = std::fmax(worst, metresBetween(peer.lat_, peer.lon_, peer.alt_, glider.lat_, glider.lon_,
                                                    glider.alt_));
    }
    EXPECT_GT(std::fabs(glider.roll_), 30.0 * Amx::deg_to_rad);
    EXPECT_LT(worst, 3.0);
    RecordProperty("worst_metres", std::to_string(worst));
    std::printf("peer off the truth by at most %.2f m\n", worst);
}
