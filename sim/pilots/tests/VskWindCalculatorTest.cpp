// The circling wind estimate: its averaging and blending on hand-made
// drifts, its handling of gaps and midnight, and the wind it finds for
// circles drifting in a known wind, drawn exactly and flown by the sailplane.

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "Amx.h"
#include "CirclingFlight.h"
#include "PilotFlight.h"
#include "VskWindCalculator.h"

namespace {

using namespace vttest;

constexpr double earth_radius = 6378000.0;
constexpr double lat0 = 47.0;
constexpr double lon0 = 8.0;

VskFix fixAt(double t, double north, double east) {
    VskFix f;
    f.time = static_cast<float>(t);
    f.latitude = lat0 + north / earth_radius * Amx::rad_to_deg;
    f.longitude = lon0 + east / (earth_radius * std::cos(lat0 * Amx::deg_to_rad)) * Amx::rad_to_deg;
    return f;
}

// Circles of the radius flown at tas (m/s) in the wind, turning right for
// dir +1, one fix every interval seconds from t0 on; the position drifts on
// from (north, east).
struct CircleTrack {
    double tas = 25.0;
    double radius = 80.0;
    double wind_n = 0.0;
    double wind_e = 0.0;
    int dir = 1;
    double interval = 1.0;

    void fly(VskWindCalculator& calc, double t0, double seconds, double* blend_dt = nullptr) const {
        double const omega = tas / radius;
        for (double t = 0.0; t <= seconds; t += interval) {
            double const a = dir * omega * t;
            // Air track heading a, clockwise from north, round a centre drifting with the wind.
            double const n = wind_n * t - radius * std::sin(a) * dir;
            double const e = wind_e * t + radius * std::cos(a) * dir;
            calc.insertFix(fixAt(t0 + t, n, e));
            if (blend_dt) calc.timeStep(interval);
        }
    }
};

// Fixes along a straight track at (vn, ve) m/s.
void straight(VskWindCalculator& calc, double t0, double seconds, double vn, double ve, double interval = 1.0) {
    for (double t = 0.0; t <= seconds; t += interval) calc.insertFix(fixAt(t0 + t, vn * t, ve * t));
}

// Steps the blend for the seconds in steps of dt.
void blend(VskWindCalculator& calc, double seconds, double dt = 0.5) {
    for (double t = 0.0; t < seconds - 1e-9; t += dt) calc.timeStep(dt);
}

// A steady right-hand turn at 10 degrees/s with a fix every 0.1 s: the
// ground velocity of each segment is the drift plus 20 m/s along a track
// that turns 1 degree per fix (a hair more, so a full turn always exceeds
// 360 degrees). A turn of 360 segments thus averages to the drift within a
// segment's share of the airspeed (0.06 m/s).
struct TurnStream {
    double t = 1000.0, n = 0.0, e = 0.0, theta = 0.0;

    // Inserts fixes until the calculator completes a turn; false when none
    // completes within max_fixes.
    bool untilTurnDone(VskWindCalculator& calc, double dn, double de, int max_fixes = 2000) {
        for (int i = 0; i < max_fixes; ++i) {
            theta += Amx::deg_to_rad * (1.0 + 1e-4);
            n += 0.1 * (20.0 * std::cos(theta) + dn);
            e += 0.1 * (20.0 * std::sin(theta) + de);
            t += 0.1;
            calc.insertFix(fixAt(t, n, e));
            if (calc.turningRight() && calc.segments() == 0) return true;
        }
        return false;
    }

    // Straight on at (vn, ve) m/s for the seconds.
    void straight(VskWindCalculator& calc, double seconds, double vn, double ve) {
        for (double s = 0.0; s < seconds; s += 0.1) {
            n += 0.1 * vn;
            e += 0.1 * ve;
            t += 0.1;
            calc.insertFix(fixAt(t, n, e));
        }
    }
};

TEST(VskWindCalculator, EachTurnIsOneSampleOfTheAverageAndTheWindInUseGlidesInTwentySeconds) {
    VskWindCalculator calc;
    TurnStream turn;
    calc.insertFix(fixAt(turn.t, 0.0, 0.0));
    calc.timeStep(5.0);
    EXPECT_EQ(calc.eval(0, 0, 0).length(), 0.0) << "no wind before the first turn";
    ASSERT_TRUE(turn.untilTurnDone(calc, 3.0, 4.0));
    EXPECT_NEAR(calc.newestNorth(), 0.75, 0.05);
    EXPECT_NEAR(calc.newestEast(), 1.0, 0.05);
    // The blend timer restarted with the turn: previous, half way, newest.
    double const pn = calc.previousNorth(), pe = calc.previousEast();
    double const nn = calc.newestNorth(), ne = calc.newestEast();
    calc.timeStep(10.0);
    EXPECT_DOUBLE_EQ(calc.eval(0, 0, 0)[0], pn);
    calc.timeStep(10.0);
    EXPECT_DOUBLE_EQ(calc.eval(0, 0, 0)[0], 0.5 * (pn + nn));
    EXPECT_DOUBLE_EQ(calc.eval(0, 0, 0)[1], 0.5 * (pe + ne));
    calc.timeStep(10.0);
    EXPECT_DOUBLE_EQ(calc.eval(0, 0, 0)[0], nn);
    EXPECT_DOUBLE_EQ(calc.eval(0, 0, 0)[1], ne);

    ASSERT_TRUE(turn.untilTurnDone(calc, 3.0, 4.0));
    EXPECT_DOUBLE_EQ(calc.previousNorth(), nn);
    EXPECT_DOUBLE_EQ(calc.previousEast(), ne);
    EXPECT_NEAR(calc.newestNorth(), 1.3125, 0.05);
    EXPECT_NEAR(calc.newestEast(), 1.75, 0.05);
    calc.timeStep(0.5);
    EXPECT_DOUBLE_EQ(calc.eval(0, 0, 0)[0], nn) << "glides from the previous estimate";
}

TEST(VskWindCalculator, SkipsGapsAndRepeatedTimesAndWrapsAtMidnight) {
    struct Case {
        double t1, t2;
        bool counted;
        char const* what;
    } const cases[] = {
        {86395.0, 5.0, true, "midnight: 10 s"},
        {100.0, 114.0, false, "gap of 14 s"},
        {100.0, 113.0, true, "gap of 13 s is kept"},
        {100.0, 100.0, false, "repeated time"},
    };
    for (auto const& c : cases) {
        VskWindCalculator calc;
        // Three fixes turning hard right, so the turn state is set.
        double const r = 50.0;
        for (int i = 0; i < 6; ++i) {
            double const a = i * 0.6;
            calc.insertFix(fixAt(c.t1 - 6.0 + i, r * std::cos(a), r * std::sin(a)));
        }
        calc.insertFix(fixAt(c.t1, r * std::cos(3.6), r * std::sin(3.6)));
        ASSERT_TRUE(calc.turningRight()) << c.what;
        int const segments = calc.segments();
        calc.insertFix(fixAt(c.t2, r * std::cos(4.2), r * std::sin(4.2)));
        EXPECT_EQ(calc.segments(), c.counted ? segments + 1 : segments) << c.what;
        EXPECT_TRUE(calc.turningRight()) << c.what;
    }
}

TEST(VskWindCalculator, StraightFlightResetsTheTurnButKeepsTheEstimate) {
    VskWindCalculator calc;
    TurnStream turn;
    calc.insertFix(fixAt(turn.t, 0.0, 0.0));
    ASSERT_TRUE(turn.untilTurnDone(calc, 3.0, 4.0));
    ASSERT_FALSE(turn.untilTurnDone(calc, 3.0, 4.0, 100));  // some way into the next turn
    // Straight on until the turn rate has decayed below 2 degrees/s.
    while (calc.turningRight()) turn.straight(calc, 0.1, 20.0, 5.0);
    EXPECT_FALSE(calc.turningLeft());
    EXPECT_EQ(calc.segments(), 0);
    double const n = calc.newestNorth(), e = calc.newestEast();
    ASSERT_GT(std::hypot(n, e), 0.5);
    turn.straight(calc, 60.0, 20.0, 5.0);
    EXPECT_EQ(calc.newestNorth(), n);
    EXPECT_EQ(calc.newestEast(), e);
}

// The wind found for exact circles drifting in a known wind.
struct DriftCase {
    double speed, from_deg;  // wind strength and the direction it blows from
    int dir;
    double interval, radius;
};

class CirclingDrift : public ::testing::TestWithParam<DriftCase> {};

TEST_P(CirclingDrift, FindsTheWindWithinOneMetrePerSecondAndTenDegrees) {
    DriftCase const c = GetParam();
    double const to = (c.from_deg + 180.0) * Amx::deg_to_rad;
    CircleTrack circles;
    circles.wind_n = c.speed * std::cos(to);
    circles.wind_e = c.speed * std::sin(to);
    circles.dir = c.dir;
    circles.interval = c.interval;
    circles.radius = c.radius;
    VskWindCalculator calc;
    straight(calc, 0.0, 30.0, 20.0 + circles.wind_n, circles.wind_e, c.interval);
    double blend_dt = c.interval;
    circles.fly(calc, 31.0, 15.0 * 60.0, &blend_dt);
    blend(calc, 20.0);
    AmxVector3d const w = calc.eval(0.0, 0.0, 0.0);
    double const err = std::hypot(w[0] - circles.wind_n, w[1] - circles.wind_e);
    double const angle = std::fabs(std::remainder(std::atan2(w[1], w[0]) - to, 2.0 * Amx::pi)) * Amx::rad_to_deg;
    EXPECT_LT(err, 1.0) << "found " << w[0] << ", " << w[1];
    EXPECT_LT(angle, 10.0);
    EXPECT_EQ(w[2], 0.0);
}

INSTANTIATE_TEST_SUITE_P(Winds, CirclingDrift,
                         ::testing::Values(DriftCase{5.0, 270.0, 1, 1.0, 80.0}, DriftCase{5.0, 270.0, -1, 1.0, 80.0},
                                           DriftCase{12.0, 45.0, 1, 2.0, 100.0},
                                           DriftCase{8.0, 180.0, -1, 4.0, 120.0},
                                           DriftCase{3.0, 330.0, 1, 1.0, 60.0}));

// The sailplane itself circling at 40 degrees of bank, drifting in the fake
// air's uniform wind, with a fix every second of its true position.
TEST(VskWindCalculatorFlight, SailplaneCirclesGiveTheWindItDrifts) {
    DemoData data;
    FakeSimulation sim;
    FakeFlightModule module{sim};
    VskAircraft aircraft;
    ASSERT_TRUE(loadDemo(aircraft, "stdcirrus", module, sim));
    AmxVector3d const wind(-4.0, 5.0, 0.0);  // towards the south-east
    module.atmosphere_.wind_ = wind;
    ASSERT_TRUE(trimAt(aircraft, module, 85.0, 1500.0));
    BankSpeedHold hold(35.0 * Amx::deg_to_rad, 85.0 / 3.6);
    flyCircles(aircraft, module, hold, 20.0);  // roll in

    VskWindCalculator calc;
    double t = 50000.0;
    for (int s = 0; s < 600; ++s) {
        VskFix f;
        f.time = static_cast<float>(t);
        f.latitude = aircraft.lat_;
        f.longitude = aircraft.lon_;
        f.altitude = aircraft.alt_;
        calc.insertFix(f);
        flyCircles(aircraft, module, hold, 1.0);
        calc.timeStep(1.0);
        t += 1.0;
    }
    AmxVector3d const w = calc.eval(0.0, 0.0, 0.0);
    double const err = std::hypot(w[0] - wind[0], w[1] - wind[1]);
    double const angle =
        std::fabs(std::remainder(std::atan2(w[1], w[0]) - std::atan2(wind[1], wind[0]), 2.0 * Amx::pi)) *
        Amx::rad_to_deg;
    EXPECT_LT(err, 1.0) << "found " << w[0] << ", " << w[1];
    EXPECT_LT(angle, 10.0);
}

// The sailplane circling at 40 degrees of bank in a 10 m/s wind, its position
// taken every second; the calculator is given every k-th of them, as a
// recorder logging every k seconds would. A turn then spans from 18 fixes
// down to four or five, and a wind that blows from either side of the
// circle is found alike, at every moment once four minutes have settled
// the average.
TEST(VskWindCalculatorFlight, TenMetresPerSecondFoundFromFixesUpToFourSecondsApart) {
    struct Circling {
        int dir;          // +1 right-hand circles
        double from_deg;  // the wind blows from there
    } const flights[] = {{1, 270.0}, {-1, 270.0}, {1, 135.0}, {-1, 135.0}};
    for (Circling const& c : flights) {
        DemoData data;
        FakeSimulation sim;
        FakeFlightModule module{sim};
        VskAircraft aircraft;
        ASSERT_TRUE(loadDemo(aircraft, "stdcirrus", module, sim));
        double const to = (c.from_deg + 180.0) * Amx::deg_to_rad;
        AmxVector3d const wind(10.0 * std::cos(to), 10.0 * std::sin(to), 0.0);
        ASSERT_TRUE(trimAt(aircraft, module, 85.0, 1500.0));
        module.atmosphere_.wind_ = wind;
        BankSpeedHold hold(c.dir * 40.0 * Amx::deg_to_rad, 85.0 / 3.6);
        flyCircles(aircraft, module, hold, 30.0);  // roll in, and the gust of the wind settles
        std::vector<VskFix> fixes;
        for (int s = 0; s < 720; ++s) {
            VskFix f;
            f.time = static_cast<float>(50000.0 + s);
            f.latitude = aircraft.lat_;
            f.longitude = aircraft.lon_;
            f.altitude = aircraft.alt_;
            fixes.push_back(f);
            flyCircles(aircraft, module, hold, 1.0);
        }
        for (int interval = 1; interval <= 4; ++interval) {
            SCOPED_TRACE("circling " + std::to_string(c.dir) + ", wind from " + std::to_string(c.from_deg) +
                         ", a fix every " + std::to_string(interval) + " s");
            VskWindCalculator calc;
            double worst_err = 0.0, worst_angle = 0.0;
            for (std::size_t i = 0; i < fixes.size(); i += static_cast<std::size_t>(interval)) {
                calc.insertFix(fixes[i]);
                calc.timeStep(interval);
                if (i < 240) continue;  // four minutes to settle
                AmxVector3d const w = calc.eval(0.0, 0.0, 0.0);
                worst_err = std::fmax(worst_err, std::hypot(w[0] - wind[0], w[1] - wind[1]));
                worst_angle =
                    std::fmax(worst_angle,
                              std::fabs(std::remainder(std::atan2(w[1], w[0]) - to, 2.0 * Amx::pi)) * Amx::rad_to_deg);
            }
            EXPECT_LT(worst_err, 1.0);
            EXPECT_LT(worst_angle, 10.0);
        }
    }
}

// The circle fit itself: points on a circle anywhere on it, too few points,
// points on a line.
TEST(VskWindCalculator, CircleCentreOfTheTurnVelocities) {
    for (int n : {3, 4, 5, 9}) {
        std::vector<AmxVector3d> points;
        for (int i = 0; i < n; ++i) {
            double const a = 0.3 + 2.0 * Amx::pi * i / n;
            points.emplace_back(-4.0 + 22.0 * std::cos(a), 7.0 + 22.0 * std::sin(a), 0.0);
        }
        double north = 0.0, east = 0.0;
        ASSERT_TRUE(VskWindCalculator::fitCircleCentre(points, north, east)) << n;
        EXPECT_NEAR(north, -4.0, 1e-9) << n;
        EXPECT_NEAR(east, 7.0, 1e-9) << n;
    }
    double north = 1.0, east = 2.0;
    EXPECT_FALSE(VskWindCalculator::fitCircleCentre({{1, 1, 0}, {2, 2, 0}}, north, east));
    EXPECT_FALSE(VskWindCalculator::fitCircleCentre({{1, 1, 0}, {2, 2, 0}, {3, 3, 0}, {5, 5, 0}}, north, east));
    EXPECT_FALSE(VskWindCalculator::fitCircleCentre({{1, 1, 0}, {1, 1, 0}, {1, 1, 0}}, north, east));
    EXPECT_EQ(north, 1.0);
    EXPECT_EQ(east, 2.0);
}

}  // namespace
