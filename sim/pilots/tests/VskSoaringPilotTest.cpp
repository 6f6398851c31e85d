// The AI pilot's own rules: the skill spread and the terrain look-ahead
// over shaped ground.

#include <cmath>

#include <gtest/gtest.h>

#include <string>

#include "SoaringTaskFlight.h"
#include "TestSupport.h"
#include "VskGeoMath.h"
#include "VskSoaringPilot.h"

namespace {

using namespace vttest;

TEST(VskSoaringPilot, SkillSpreadsByFiveHundredths) {
    VskSoaringPilot pilot;
    for (unsigned seed : {1u, 2u, 3u, 77u}) {
        srandom(seed);
        pilot.setSkillLevel(1.0);
        EXPECT_GE(pilot.skill_, 0.95);
        EXPECT_LE(pilot.skill_, 1.05);
    }
}

// Ground rising toward a course ahead of an aircraft heading north 100 m
// above the centre: it turns away to the side where the ground falls.
struct LookCase {
    double slope_course;  // the ground rises toward this course
    double turn;          // expected turn, + right
    double left, right;   // expected probe angles
};

class LookAhead : public ::testing::TestWithParam<LookCase> {};

TEST_P(LookAhead, TurnsTowardTheLowerSide) {
    LookCase const c = GetParam();
    SoaringDay day(field_lat, field_lon, 5);
    day.ground_.setSlope(c.slope_course, 0.2);
    VskAircraft aircraft;
    aircraft.setPosition(field_lat, field_lon, 100.0);
    VskSoaringPilot pilot;
    pilot.heading_target_ = 0.0;
    pilot.lookAhead(6.0, aircraft, day, 100.0, 0.0);
    ASSERT_TRUE(pilot.clearance_known_);
    EXPECT_LT(pilot.clearance_, 50.0);
    EXPECT_EQ(pilot.turn_left_, c.left);
    EXPECT_EQ(pilot.turn_right_, c.right);
    EXPECT_EQ(pilot.turn_away_, c.turn);
    EXPECT_EQ(pilot.terrain_interval_, 1.0) << "looks again soon near the ground";
}

// Ground high on the left (north-west) leaves the right clear after 59
// degrees and the left only after 146; mirrored, the other way round.
INSTANTIATE_TEST_SUITE_P(Slopes, LookAhead,
                         ::testing::Values(LookCase{315.0, 59.0, 146.0, 59.0}, LookCase{45.0, -59.0, 59.0, 146.0}));

TEST(VskSoaringPilotLookAhead, GroundWithoutDataIsUnknownNotAWall) {
    SoaringDay day(field_lat, field_lon, 5);
    day.ground_.setExtent(500.0);  // nothing 1000 m and 2000 m ahead
    VskAircraft aircraft;
    aircraft.setPosition(field_lat, field_lon, 100.0);
    VskSoaringPilot pilot;
    double const mc = pilot.mccready_;
    pilot.lookAhead(6.0, aircraft, day, 100.0, 0.0);
    EXPECT_FALSE(pilot.clearance_known_);
    EXPECT_EQ(pilot.turn_away_, 0.0);
    EXPECT_EQ(pilot.mccready_, mc);
    // No ground is "no ground", not the answer of the query before.
    double elevation = -1.0;
    EXPECT_TRUE(pilot.calcElevation(day.terrain(), aircraft, 100.0, 0.0, elevation));
    EXPECT_NEAR(elevation, 0.0, 1e-6);
    elevation = -1.0;
    EXPECT_FALSE(pilot.calcElevation(day.terrain(), aircraft, 1000.0, 0.0, elevation));
    EXPECT_EQ(elevation, -1.0);
}

TEST(VskSoaringPilotLookAhead, ProbesOverThePoleAndTheDateLineStayOnTheGlobe) {
    SoaringDay day(field_lat, field_lon, 5);
    VskSoaringPilot pilot;
    VskAircraft aircraft;
    struct At {
        double lat, lon, bearing;
    } const points[] = {{89.999, 0.0, 0.0}, {-89.999, 179.999, 180.0}, {0.0, 179.999, 90.0}, {0.0, -179.999, 270.0}};
    for (auto const& p : points) {
        aircraft.setPosition(p.lat, p.lon, 1000.0);
        double elevation = 0.0;
        // The flat double has ground everywhere: every probe finds it.
        EXPECT_TRUE(pilot.calcElevation(day.terrain(), aircraft, 2000.0, p.bearing, elevation))
            << p.lat << " " << p.lon;
        EXPECT_TRUE(std::isfinite(elevation));
    }
}

// The sailplane gliding north at 1500 m toward two waypoints, the first at
// 300 m, the goal at 900 m 20 km beyond it.
struct Route {
    DemoData data;
    SoaringDay day{field_lat, field_lon, 5};
    VskAircraft aircraft;
    VskSoaringPilot pilot;

    ::testing::AssertionResult setUp(double first_distance) {
        std::string const dir = demo_data_dir + "/aircraft/stdcirrus";
        if (!aircraft.initialize(dir.c_str(), "aircraft.cfg", day)) return ::testing::AssertionFailure() << "aircraft";
        TrimPoint trim;
        if (!trimStraightFlight(aircraft, day, 100.0 / 3.6, 1500.0, field_lat, field_lon, trim))
            return ::testing::AssertionFailure() << "no trim";
        double lat = 0.0, lon = 0.0;
        VskGeo::destination(field_lat * Amx::deg_to_rad, field_lon * Amx::deg_to_rad, 0.0, first_distance, lat, lon);
        pilot.addWayPoint(lat * Amx::rad_to_deg, lon * Amx::rad_to_deg, "First", 300.0);
        VskGeo::destination(field_lat * Amx::deg_to_rad, field_lon * Amx::deg_to_rad, 0.0, first_distance + 20000.0,
                            lat, lon);
        pilot.addWayPoint(lat * Amx::rad_to_deg, lon * Amx::rad_to_deg, "Goal", 900.0);
        pilot.task_started_ = pilot.start_ok_ = true;
        return ::testing::AssertionSuccess();
    }
    // Pilot steps where the aircraft is; what the pilot wrote.
    std::string steps(int n) {
        StderrCapture err;
        for (int i = 0; i < n; ++i) pilot.timeStep(physics_dt, aircraft, day);
        return err.text();
    }
};

TEST(VskSoaringPilotRoute, AWaypointIsReachedWithin450Metres) {
    struct Case {
        double distance;
        bool reached;
    } const cases[] = {{449.0, true}, {451.0, false}, {10.0, true}, {2000.0, false}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.distance);
        Route r;
        ASSERT_TRUE(r.setUp(c.distance));
        std::string text = r.steps(1);
        EXPECT_NEAR(r.pilot.wp_dist_, c.distance, 0.01);
        text += r.steps(1);  // the distance of one step is judged in the next
        ASSERT_EQ(r.pilot.waypoints_.size(), c.reached ? 1u : 2u);
        EXPECT_EQ(r.pilot.waypoints_.front().name, c.reached ? "Goal" : "First");
        EXPECT_EQ(text.find(": WP First reached. Heading for Goal. \n") != std::string::npos, c.reached) << text;
        EXPECT_EQ(r.pilot.last_leg_, c.reached);
    }
}

// The arrival height is over the waypoint flown to: its elevation and its
// distance, not the goal's elevation at the first waypoint's distance.
TEST(VskSoaringPilotRoute, ArrivalHeightOverTheWaypointFlownTo) {
    Route r;
    ASSERT_TRUE(r.setUp(8000.0));
    r.steps(1);
    double const glide = r.aircraft.calcVSinkMc() / (r.aircraft.calcVAvgMc() / 3.6);  // m lost per m
    ASSERT_LT(glide, 0.0);
    EXPECT_NEAR(r.pilot.arrival_height_, r.aircraft.alt_ - 300.0 + 8000.0 * glide, 0.5);
    EXPECT_GT(r.pilot.arrival_height_, 1500.0 - 300.0 - 8000.0 / 20.0) << "a glide of better than 1 in 20";
}

}  // namespace
