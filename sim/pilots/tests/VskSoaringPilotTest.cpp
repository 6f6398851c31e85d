// The AI pilot's own rules: the skill spread and the terrain look-ahead
// over shaped ground.

#include <cmath>

#include <gtest/gtest.h>

#include "SoaringTaskFlight.h"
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
    double elevation = -1.0;
    EXPECT_FALSE(pilot.groundAhead(day.terrain(), aircraft, 1000.0, 0.0, elevation));
    EXPECT_EQ(elevation, -1.0);
    EXPECT_TRUE(pilot.groundAhead(day.terrain(), aircraft, 100.0, 0.0, elevation));
    EXPECT_NEAR(elevation, 0.0, 1e-6);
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
        EXPECT_TRUE(pilot.groundAhead(day.terrain(), aircraft, 2000.0, p.bearing, elevation)) << p.lat << " " << p.lon;
        EXPECT_TRUE(std::isfinite(elevation));
    }
}

}  // namespace
