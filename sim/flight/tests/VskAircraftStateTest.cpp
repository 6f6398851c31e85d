/*
 * Checks the step-by-step integration of the aircraft state, and the air data, turn rate and
 * variometer readings drawn from it, against closed formulas. A test places the aircraft, lets
 * updatePosVelAtt advance it with the stored accelerations and, where forces matter, lets
 * updateAccel derive the accelerations for the next step. Fake atmosphere and terrain supply the
 * wind and ground, so the expected numbers can be worked out by hand. The local frame is north,
 * east, down; latitude and longitude are in degrees, while heading, pitch and roll are in radians.
 */
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "Amx.h"
#include "FakeAtmosphere.h"
#include "FakeTerrain.h"
#include "TestSupport.h"
#include "TextSearch.h"
#include "VskAircraftConfig.h"
#include "VskAircraftState.h"
#include "VskConstants.h"
#include "mass/VskAircraftMass.h"

namespace {

using flighttest::count;

// Fifty steps make one second; the step counts below rest on this.
constexpr double step_dt = 0.02;
// The expected values assume a spherical earth, so the distance to the centre is this radius plus
// the altitude at every latitude.
constexpr double earth_radius_m = 6378000.0;

// The matrix is stored column by column with four entries each, so row 1, column 0 is m_[1] and
// row 0, column 1 is m_[4].
double at(AmxTransform3d const& m, int row, int col) { return m.m_[col * 4 + row]; }

// A tolerance of 0.0 turns this into an exact comparison, which some callers use for values that
// must not drift at all.
void expectVectorNear(AmxVector3d const& a, AmxVector3d const& b, double tol, std::string const& what = "") {
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

// The framework builds a new fixture for each test, but cases looped over inside one test share
// state_. They must place it again, initialize it or use a state of their own.
class VskAircraftStateTest : public ::testing::Test {
protected:
    // The speed v runs along the body x axis, so the attitude is set before the velocity: heading
    // halfpi with 100 m/s moves the aircraft east, and a pitch of asin(0.1) with 50 m/s climbs at
    // 5 m/s.
    void place(double lat, double lon, double alt, double heading, double pitch, double roll, double v) {
        state_.setPosition(lat, lon, alt);
        state_.setRotations(heading, pitch, roll);
        state_.setVelocity(v);
    }
    // Leaves updateAccel out, so an acceleration given by setAccel keeps acting in every step
    // instead of being recomputed from forces.
    void step(int n = 1) {
        for (int i = 0; i < n; ++i) state_.updatePosVelAtt(step_dt, atmosphere_, terrain_);
    }
    // Integration with forces: accelerations of the previous step first.
    void flyFree(int n, AmxVector3d const& force = {}, AmxVector3d const& moment = {}) {
        for (int i = 0; i < n; ++i) {
            state_.updatePosVelAtt(step_dt, atmosphere_, terrain_);
            // Runs last because its result is used by the next step. The very first step therefore
            // needs accelerations set beforehand, through setAccel or a separate updateAccel call.
            state_.updateAccel(force, moment, mass_, config_);
        }
    }

    VskAircraftStateTest() { mass_.inertia_.set(1000.0, 1200.0, 2000.0); }

    vttest::FakeAtmosphere atmosphere_;
    vttest::FakeTerrain terrain_;
    VskAircraftMass mass_;
    VskAircraftConfig config_;
    VskAircraftState state_;
};

TEST_F(VskAircraftStateTest, FreshStateIsLevelAtRestOnTheEquator) {
    VskAircraftState s;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            double const id = r == c ? 1.0 : 0.0;
            EXPECT_EQ(at(s.body_to_local_, r, c), id);
            EXPECT_EQ(at(s.local_to_body_, r, c), id);
            EXPECT_EQ(at(s.earth_to_body_, r, c), id);
            EXPECT_EQ(at(s.body_to_earth_, r, c), id);
        }
    }
    // Rows north (0, 0, 1), east (0, 1, 0), down (-1, 0, 0).
    double const e[3][3] = {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(at(s.earth_to_local_, r, c), e[r][c], 1e-16);
    EXPECT_EQ(s.earth_to_local_.flags_, AmxTransform3d::ROTATION);
    // The scalar part comes last, so this is the rotation by zero.
    EXPECT_EQ(s.quat_, AmxQuaternion(0, 0, 0, 1));
    EXPECT_EQ(s.pos_ecef_, AmxVector3d(earth_radius_m, 0, 0));
    EXPECT_EQ(s.v_ned_, AmxVector3d());
    EXPECT_EQ(s.v_abs_, 0.0);
    // This value and the one for the airspeed lie outside the real range and mark that nothing was
    // recorded yet; the first step then reports a rate of 0 instead of a huge jump.
    EXPECT_EQ(s.heading_deg_prev_, -999.0);
    EXPECT_EQ(s.vario_tas_prev_, -9999.0);
    // Time constants in seconds; the variometer tests below compute their expected lags from 1 and
    // 30.
    EXPECT_EQ(s.te_filter_.tau_, 1.0);
    EXPECT_EQ(s.average_filter_.tau_, 30.0);
    EXPECT_EQ(s.glide_filter_.tau_, 0.5);
    EXPECT_EQ(s.search_triangle_.resolution_, 0.0f);
}

TEST_F(VskAircraftStateTest, EarthToLocalIsARotationWithDownToTheCentre) {
    for (auto [lat, lon] : {std::pair{0.0, 0.0}, {47.4, 8.5}, {-33.9, 151.2}, {89.0, -170.0}}) {
        state_.setPosition(lat, lon, 1500.0);
        AmxTransform3d const& e = state_.earth_to_local_;
        AmxTransform3d prod;
        prod.setMult(e, state_.local_to_earth_);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(at(prod, r, c), r == c ? 1.0 : 0.0, 1e-15);
        // Both frames have their origin at the earth's centre. With z pointing down, the aircraft
        // lies at minus radius minus altitude on the local z axis.
        expectVectorNear(e * state_.pos_ecef_, AmxVector3d(0, 0, -(earth_radius_m + 1500.0)), 1e-6);
    }
}

// The placing sequence clears the histories: the first step applies no
// acceleration and no rotation and moves by half a step.
TEST_F(VskAircraftStateTest, PlacingClearsTheIntegrationHistory) {
    // Every history gets a nonzero value, so one that survived the placing would show up in the
    // step below.
    state_.accel_ned_.set(3, 4, 5);
    state_.accel_ned_prev_.set(1, 1, 1);
    state_.omega_.set(0.2, 0.1, 0.3);
    state_.omega_dot_.set(1, 1, 1);
    state_.omega_dot_prev_.set(2, 2, 2);
    state_.pos_rate_prev_.set(1e-5, 1e-5, 7.0);
    state_.quat_dot_prev_.set(0.1, 0.1, 0.1, 0.1);

    place(0.0, 0.0, 1000.0, 0.0, 0.0, 0.0, 50.0);
    step();
    expectVectorNear(state_.v_ned_, AmxVector3d(50, 0, 0), 1e-12);
    expectVectorNear(state_.omega_, AmxVector3d(), 0.0);
    EXPECT_EQ(state_.quat_, AmxQuaternion(0, 0, 0, 1));
    // The cleared previous rate counts as zero in the average with the current one: 0.5 * 0.02 *
    // 50 = 0.5 m north, divided by the distance to the centre.
    EXPECT_NEAR(state_.lat_ * Amx::deg_to_rad, 0.5 * step_dt * 50.0 / (earth_radius_m + 1000.0), 1e-15);
    EXPECT_EQ(state_.alt_, 1000.0);
}

TEST_F(VskAircraftStateTest, PositionRatesOverTheSphere) {
    struct Case {
        // The latitude rate is north speed over radius. The longitude rate also divides by the
        // cosine of the latitude: at 60 degrees the parallel has half the radius, so the same east
        // speed doubles the rate.
        double lat, heading, pitch, v;
        double lat_rate, lon_rate, alt_rate;  // rad/s, rad/s, m/s
    } const cases[] = {
        {0.0, 0.0, 0.0, 100.0, 100.0 / earth_radius_m, 0.0, 0.0},
        {0.0, Amx::halfpi, 0.0, 100.0, 0.0, 100.0 / earth_radius_m, 0.0},
        {60.0, Amx::halfpi, 0.0, 100.0, 0.0, 100.0 / (earth_radius_m * 0.5), 0.0},
        {-30.0, Amx::pi, 0.0, 80.0, -80.0 / earth_radius_m, 0.0, 0.0},
        {10.0, 0.0, std::asin(0.1), 50.0, 50.0 * std::sqrt(0.99) / earth_radius_m, 0.0, 5.0},
    };
    for (auto const& c : cases) {
        place(c.lat, 20.0, 0.0, c.heading, c.pitch, 0.0, c.v);
        // Uses up the shortened first step after placing, so that the compared steps are full
        // ones.
        step();
        for (int i = 0; i < 50; ++i) {
            double const lat = state_.lat_, lon = state_.lon_, alt = state_.alt_;
            double const re = earth_radius_m + alt;
            step();
            // Rates at the altitude of the step (a climb changes them by
            // parts in 1e8 per step).
            double const dlat = c.lat_rate * earth_radius_m / re * step_dt, dlon = c.lon_rate * earth_radius_m / re * step_dt;
            // The relative part allows for rounding and the change of altitude; where no motion is
            // expected only 1e-18 rad remains, so the coordinate must stand still.
            EXPECT_NEAR((state_.lat_ - lat) * Amx::deg_to_rad, dlat, 1e-7 * std::fabs(dlat) + 1e-18) << c.lat;
            EXPECT_NEAR((state_.lon_ - lon) * Amx::deg_to_rad, dlon, 1e-7 * std::fabs(dlon) + 1e-18) << c.lat;
            EXPECT_NEAR(state_.alt_ - alt, c.alt_rate * step_dt, 1e-12);
        }
    }
}

TEST_F(VskAircraftStateTest, FreeFallFollowsGravityExactly) {
    place(45.0, 7.0, 3000.0, 1.0, 0.0, 0.0, 0.0);
    // setAccel takes body axes, so gravity is turned with the attitude set just before. It seeds
    // the first step; afterwards updateAccel brings in gravity by itself, since the force passed
    // is zero.
    state_.setAccel(state_.local_to_body_ * AmxVector3d(0, 0, Vsk::gravity_accel));
    flyFree(150);
    // Three seconds: the sink speed becomes 3 g and the height lost 4.5 g. The path is exact
    // because averaging old and new speed is exact under constant acceleration.
    double const t = 150 * step_dt;
    expectVectorNear(state_.v_ned_, AmxVector3d(0, 0, Vsk::gravity_accel * t), 1e-11);
    EXPECT_NEAR(state_.alt_, 3000.0 - 0.5 * Vsk::gravity_accel * t * t, 1e-9);
    EXPECT_NEAR(state_.lat_, 45.0, 1e-12);
    EXPECT_NEAR(state_.heading_, 1.0, 1e-12);
    EXPECT_EQ(state_.turn_rate_, 0.0);
    // Falling straight down: no angle of attack below 0.3 m/s forward speed.
    EXPECT_EQ(state_.alpha_, 0.0);
    EXPECT_NEAR(state_.tas_, Vsk::gravity_accel * t, 1e-11);
}

TEST_F(VskAircraftStateTest, EulerAnglesSurviveTheQuaternion) {
    struct Case {
        // The angles cover headings beyond pi, which must come back as 0 to 2 pi and not negative,
        // and a roll of 3.0, almost upside down.
        double heading, pitch, roll, heading_deg;
    } const cases[] = {
        {Amx::halfpi, 0.0, 0.0, 90.0},
        {0.0, 0.0, 0.0, 0.0},
        {3.0, 0.3, -0.5, 3.0 * Amx::rad_to_deg},
        {5.5, -0.7, 1.2, 5.5 * Amx::rad_to_deg},
        {0.2, 1.3, 3.0, 0.2 * Amx::rad_to_deg},
    };
    for (auto const& c : cases) {
        place(10.0, 10.0, 500.0, c.heading, c.pitch, c.roll, 0.0);
        // Before any step, as a paused start shows it.
        EXPECT_NEAR(state_.heading_deg_, c.heading_deg, 1e-10) << c.heading;
        // The first column is the body x axis seen in the local frame, which depends on heading
        // and pitch but not on roll.
        double const r10 = at(state_.body_to_local_, 1, 0);
        double const r00 = at(state_.body_to_local_, 0, 0);
        EXPECT_NEAR(r10, std::sin(c.heading) * std::cos(c.pitch), 1e-12);
        EXPECT_NEAR(r00, std::cos(c.heading) * std::cos(c.pitch), 1e-12);
        // With no speed and no rates the step must leave the attitude alone, so any difference
        // comes from the way through the quaternion and back.
        step();
        EXPECT_NEAR(state_.heading_, c.heading, 1e-12) << c.heading;
        EXPECT_NEAR(state_.pitch_, c.pitch, 1e-12) << c.heading;
        EXPECT_NEAR(state_.roll_, c.roll, 1e-12) << c.heading;
        EXPECT_NEAR(state_.heading_deg_, c.heading_deg, 1e-10) << c.heading;
        // earth-to-body follows from the new attitude and position.
        AmxTransform3d expected;
        // The right factor acts first: earth to local, then local to body.
        expected.setMult(state_.local_to_body_, state_.earth_to_local_);
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(state_.earth_to_body_.m_[i], expected.m_[i], 1e-15);
    }
}

// An axisymmetric body (Ixx = Iyy) spinning without torque: r stays, and
// (p, q) turns about the body z axis at r (Izz - Ixx) / Ixx while the angular
// momentum stays fixed in the local frame.
TEST_F(VskAircraftStateTest, TorqueFreePrecessionOfAnAxisymmetricBody) {
    mass_.total_mass_ = 100.0;
    mass_.inertia_.set(1.0, 1.0, 2.0);
    place(0.0, 0.0, 5000.0, 0.3, 0.2, 0.1, 0.0);
    state_.omega_.set(0.5, 0.0, 1.0);
    state_.updateAccel({}, {}, mass_, config_);
    // Placing left the previous value at zero; copying the current one keeps the first step from
    // averaging with a false zero.
    state_.omega_dot_prev_ = state_.omega_dot_;
    auto momentum = [&] {
        // The factors repeat the inertia set above and must change with it.
        AmxVector3d const l(1.0 * state_.omega_.x, 1.0 * state_.omega_.y, 2.0 * state_.omega_.z);
        return state_.body_to_local_ * l;
    };
    AmxVector3d const l0 = momentum();

    // r (Izz - Ixx) / Ixx gives 1 rad/s, so the 500 steps cover 10 rad, more than one and a half
    // turns of (p, q).
    double const precession = 1.0 * (2.0 - 1.0) / 1.0;
    for (int i = 1; i <= 500; ++i) {
        flyFree(1);
        double const t = i * step_dt;
        ASSERT_NEAR(state_.omega_.x, 0.5 * std::cos(precession * t), 5e-3) << t;
        ASSERT_NEAR(state_.omega_.y, 0.5 * std::sin(precession * t), 5e-3) << t;
        // Exact, because the coupling about z is proportional to Ixx - Iyy, which is zero here.
        ASSERT_EQ(state_.omega_.z, 1.0);
    }
    EXPECT_NEAR(state_.omega_.length(), std::sqrt(1.25), 1e-3);
    expectVectorNear(momentum(), l0, 1e-2, "angular momentum in the local frame");
    EXPECT_NEAR(state_.quat_.length(), 1.0, 1e-12);
}

TEST_F(VskAircraftStateTest, AnAxisWithoutInertiaIsNotAccelerated) {
    mass_.total_mass_ = 200.0;
    mass_.inertia_.set(0.0, 200.0, 200.0);
    place(0.0, 0.0, 1000.0, 0.0, 0.0, 0.0, 30.0);
    // The rates are zero after placing, so no gyroscopic terms mix in: y gets 20 / 200 = 0.1 and z
    // gets -10 / 200 = -0.05, while x has no inertia to divide by and stays at 0.
    state_.updateAccel({}, AmxVector3d(50.0, 20.0, -10.0), mass_, config_);
    EXPECT_EQ(state_.omega_dot_.x, 0.0);
    EXPECT_DOUBLE_EQ(state_.omega_dot_.y, 0.1);
    EXPECT_DOUBLE_EQ(state_.omega_dot_.z, -0.05);
}

TEST_F(VskAircraftStateTest, TurnRateWrapsAcrossNorth) {
    struct Case {
        // Rates are in degrees per second along the shorter way: 359 to 1 is +2 degrees in 0.02 s,
        // hence 100, not -358 degrees.
        double from_deg, to_deg, rate;
    } const cases[] = {{359.0, 1.0, 100.0}, {1.0, 359.0, -100.0}, {10.0, 12.0, 100.0}, {180.0, 170.0, -500.0}};
    for (auto const& c : cases) {
        // A new state for each case, since the previous heading of an earlier case would spoil the
        // zero expected after the first step.
        VskAircraftState s;
        s.setRotations(c.from_deg * Amx::deg_to_rad, 0, 0);
        s.updatePosVelAtt(step_dt, atmosphere_, terrain_);
        EXPECT_EQ(s.turn_rate_, 0.0);  // no previous heading yet
        // Setting the rotations keeps the recorded previous heading, so the next step sees the
        // jump as a turn.
        s.setRotations(c.to_deg * Amx::deg_to_rad, 0, 0);
        s.updatePosVelAtt(step_dt, atmosphere_, terrain_);
        EXPECT_NEAR(s.turn_rate_, c.rate, 1e-8) << c.from_deg << " -> " << c.to_deg;
    }
}

TEST_F(VskAircraftStateTest, ClampsVelocityAndRatesWithOneMessageEach) {
    struct Case {
        // Each component is limited by itself with its sign kept, to 300 m/s and 31.4 rad/s; the
        // others pass unchanged. The last case stays just below the limits and must print nothing.
        AmxVector3d v, omega, v_after, omega_after;
        std::string messages;
    } const cases[] = {
        {{400, 0, 0}, {}, {300, 0, 0}, {}, "Maximum linear velocity limit reached (x component)\n"},
        {{0, -350, 10}, {}, {0, -300, 10}, {}, "Maximum linear velocity limit reached (y component)\n"},
        {{}, {40, 0, -32}, {}, {31.4, 0, -31.4},
         "Maximum rotational velocity limit reached (x component)\n"
         "Maximum rotational velocity limit reached (z component)\n"},
        {{299, -299, 0}, {31, 0, 0}, {299, -299, 0}, {31, 0, 0}, ""},
    };
    for (auto const& c : cases) {
        place(0, 0, 5000, 0, 0, 0, 0);
        state_.v_ned_ = c.v;
        state_.omega_ = c.omega;
        vttest::StderrCapture err;
        step();
        std::string text = err.text();
        EXPECT_EQ(text, c.messages);
        expectVectorNear(state_.v_ned_, c.v_after, 0.0);
        expectVectorNear(state_.omega_, c.omega_after, 0.0);
    }
    // Clamped again in every step in which it acts.
    place(0, 0, 5000, 0, 0, 0, 0);
    // Adds 600 * 0.02 = 12 m/s per step to a speed already at the limit, so all three steps exceed
    // it and each prints its message.
    state_.setAccel(AmxVector3d(0, 0, 600.0));
    state_.v_ned_.set(0, 0, 300.0);
    vttest::StderrCapture err;
    step(3);
    EXPECT_EQ(count(err.text(), "Maximum linear velocity limit reached (z component)\n"), 3);
}

TEST_F(VskAircraftStateTest, AirDataFromTheWind) {
    // The expected ratio of eas_ to tas_ at the 5000 m used in all cases, about 0.775.
    double const f5000 = std::sqrt(0.7361 / 1.2255);
    struct Case {
        double heading;
        // The wind is subtracted from the motion: 20 m/s north in wind (0, 5, -2) leaves (20, -5,
        // 2), so the airspeed is sqrt(429), and the upward wind is an updraft of 2. The two slow
        // cases show that sideslip is dropped at a total airspeed of 0.22 m/s but kept at 3 m/s,
        // even with only 0.1 m/s forward.
        AmxVector3d v_body, wind;
        double tas, alpha, beta, updraft;
    } const cases[] = {
        {0.0, {20, 0, 0}, {0, 5, -2}, std::sqrt(429.0), std::atan2(2.0, 20.0), std::asin(-5 / std::sqrt(429.0)), 2.0},
        // Flying east in a wind blowing north: the air comes from the right.
        {Amx::halfpi, {30, 0, 0}, {10, 0, 0}, std::sqrt(1000.0), 0.0, std::asin(10 / std::sqrt(1000.0)), 0.0},
        {0.0, {0.2, 0.1, 0}, {}, std::sqrt(0.05), 0.0, 0.0, 0.0},
        {0.0, {0.1, 3, 0}, {}, std::sqrt(9.01), 0.0, std::asin(3 / std::sqrt(9.01)), 0.0},
    };
    for (auto const& c : cases) {
        atmosphere_.wind_ = c.wind;
        place(0, 0, 5000, c.heading, 0, 0, 0);
        state_.setVelocity(c.v_body);
        step();
        EXPECT_NEAR(state_.tas_, c.tas, 1e-12) << c.tas;
        EXPECT_NEAR(state_.alpha_, c.alpha, 1e-12) << c.tas;
        EXPECT_NEAR(state_.beta_, c.beta, 1e-12) << c.tas;
        EXPECT_NEAR(state_.updraft_, c.updraft, 1e-12) << c.tas;
        EXPECT_NEAR(state_.eas_, c.tas * f5000, 1e-12) << c.tas;
        // The wind does not enter here: v_abs_ is the speed over the ground.
        EXPECT_NEAR(state_.v_abs_, c.v_body.length(), 1e-12);
    }
}

TEST_F(VskAircraftStateTest, WindAndGroundAreQueriedAtTheNewPosition) {
    terrain_.setElevation(420.0);
    place(0, 0, 1000, 0, 0, 0, 50);
    step(10);
    // One wind query and one triangle query per step; placing the aircraft adds none.
    EXPECT_EQ(atmosphere_.wind_queries_, 10);
    EXPECT_EQ(terrain_.triangle_queries_, 10);
    EXPECT_EQ(state_.search_triangle_.height_, 420.0);
    EXPECT_EQ(state_.calcElevation(terrain_), 420.0);
}

// Total-energy variometer at constant airspeed: climb rate -vD, lagged by
// 1 s; the glide ratio follows ground speed over sink and is 0 in a climb.
TEST_F(VskAircraftStateTest, TotalEnergyVarioInASteadyGlideAndClimb) {
    for (double sink : {1.0, -1.0}) {
        // Clears the filters and the previous airspeed left by the descending pass before the
        // climbing one.
        state_.initialize();
        // Pitching the flight path gives 20 m/s forward and exactly the wanted sink, at an
        // airspeed of sqrt(401).
        place(0, 0, 2000, 0, -std::atan2(sink, 20.0), 0, std::sqrt(400.0 + sink * sink));
        // A nonzero start shows that a climb sets the glide ratio to 0 at once instead of letting
        // the old value fade.
        state_.glide_filter_.value_ = 5.0;
        step();
        EXPECT_NEAR(state_.v_ned_.z, sink, 1e-12);
        EXPECT_EQ(state_.tas_rate_, 0.0);
        if (sink < 0.0) {
            EXPECT_GT(state_.te_vario_, 0.0);
            EXPECT_EQ(state_.glide_ratio_, 0.0);
        }
        step(49);
        // Each filter step leaves 1 / (1 + dt / tau) of the remaining error. After 50 steps the 1
        // s filter has covered about 63 % of the way, the 30 s filter only about 3 %.
        double const lag1 = 1.0 - std::pow(1.0 + step_dt / 1.0, -50.0);
        double const lag30 = 1.0 - std::pow(1.0 + step_dt / 30.0, -50.0);
        EXPECT_NEAR(state_.te_vario_, -sink * lag1, 1e-9);
        EXPECT_NEAR(state_.te_average_, -sink * lag30, 1e-9);
        // At 20 s the 1 s filter is within about 2.5e-9 of its target, inside the tolerance; the
        // 30 s average is still far off and is not compared.
        step(950);
        EXPECT_NEAR(state_.te_vario_, -sink, 1e-8);
        EXPECT_NEAR(state_.glide_ratio_, sink > 0.0 ? 20.0 : 0.0, 1e-6);
    }
}

TEST_F(VskAircraftStateTest, TotalEnergyCountsSpeedGainedAsHeight) {
    // Accelerating level at 2 m/s2 from 30 m/s: TE = v a / g once a rate is known.
    place(0, 0, 2000, 0, 0, 0, 30.0);
    state_.setAccel(AmxVector3d(2.0, 0, 0));
    step();
    // The acceleration from setAccel counts for the whole first step: 30 + 2 * 0.02.
    EXPECT_NEAR(state_.tas_, 30.04, 1e-12);
    EXPECT_EQ(state_.tas_rate_, 0.0);  // no previous airspeed yet
    EXPECT_EQ(state_.te_vario_, 0.0);
    step();
    EXPECT_NEAR(state_.tas_rate_, 2.0, 1e-9);
    double const te = 30.08 * 2.0 / Vsk::gravity_accel;
    // The first nonzero input reaches a filter that stands at 0, so only 0.02 / 1.02, about 2 %,
    // of it shows.
    EXPECT_NEAR(state_.te_vario_, te * step_dt / (1.0 + step_dt), 1e-9);
    EXPECT_EQ(state_.glide_ratio_, 0.0);
}

}  // namespace
