// The UAV pilot: the route it builds from the task, the reaching of its
// waypoints, the landing at home, and its parking brake.

#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AmxGeo.h"
#include "PilotFlight.h"
#include "TestSupport.h"
#include "VskGeoMath.h"
#include "VskUAVPilot.h"
#include "task/VskTask.h"
#include "task/VskWaypointActionScanArea.h"

namespace {

using namespace vttest;

// The point d metres from (lat, lon) on the course (degrees).
VskTaskPoint pointFrom(double lat, double lon, double course, double d, char const* name) {
    // Degrees outside, radians inside: the geodesy call takes and returns radians, while task
    // points hold degrees.
    double la = 0.0, lo = 0.0;
    VskGeo::destination(lat * Amx::deg_to_rad, lon * Amx::deg_to_rad, course * Amx::deg_to_rad, d, la, lo);
    VskTaskPoint tp;
    tp.latitude = la * Amx::rad_to_deg;
    tp.longitude = lo * Amx::rad_to_deg;
    tp.name = name;
    return tp;
}

double distance(VskWayPoint const& a, VskWayPoint const& b) {
    return Amx::greatCircleDistance(a.latitude * Amx::deg_to_rad, a.longitude * Amx::deg_to_rad,
                                    b.latitude * Amx::deg_to_rad, b.longitude * Amx::deg_to_rad);
}

// An aircraft standing on the field and heading east, with a task each test fills. The task has to
// be complete before initFlight(), which builds the route from it.
struct UAVRoute : ::testing::Test {
    FakeSimulation sim;
    FakeFlightModule module{sim};
    VskAircraft aircraft;
    VskTask task;
    VskUAVPilot pilot;

    void SetUp() override {
        aircraft.setPosition(field_lat, field_lon, 0.0);
        aircraft.heading_deg_ = 90.0;
        aircraft.task_ = &task;
    }
    // The task is destroyed before the aircraft, being declared after it, so the aircraft must not
    // keep the pointer.
    void TearDown() override { aircraft.task_ = nullptr; }
    void initFlight() {
        StderrCapture quiet;
        // 150 m is the cruise altitude and 144 km/h the cruise speed, which the pilot stores as 40
        // m/s.
        ASSERT_TRUE(pilot.initFlight(aircraft, module.terrain(), 150.0, 144.0));
    }
    // The pilot in the mission with the route's first point d metres
    // north of the aircraft.
    void placeBefore(double d) {
        // Sets the state that follows a take-off, so that the next time step already works on the
        // waypoints.
        pilot.active_ = true;
        pilot.takeoff_pending_ = false;
        VskWayPoint const& first = pilot.waypoints_.front();
        VskTaskPoint const at = pointFrom(first.latitude, first.longitude, 180.0, d, "aircraft");
        aircraft.setPosition(at.latitude, at.longitude, 500.0);
    }
};

TEST_F(UAVRoute, AreaScanBecomesBackAndForthLegsBetweenTheTurnpoint) {
    VskTaskPoint tp = pointFrom(field_lat, field_lon, 0.0, 3000.0, "Area");
    tp.actions.push_back(new VskWaypointActionScanArea(200.0, 1000.0, 90.0, 100.0, 25.0, 3));
    task.tps_.push_back(tp);
    task.tps_.push_back(pointFrom(field_lat, field_lon, 0.0, 6000.0, "Goal"));
    initFlight();

    std::vector<VskWayPoint> const route(pilot.waypoints_.begin(), pilot.waypoints_.end());
    std::vector<std::string> names;
    for (VskWayPoint const& wp : route) names.push_back(wp.name);
    // Each scan line adds the point at its end. The turnpoint stands before the lines and again
    // after them, so the route returns there before going on to the goal.
    EXPECT_EQ(names, (std::vector<std::string>{"Launch position", "Area", "scan", "scan", "scan", "Area", "Goal"}));
    ASSERT_EQ(route.size(), 7u);
    // Leg 1 east from the turnpoint, leg 2 back west 200 m further south
    // (direction + 90), leg 3 east again.
    VskWayPoint const& area = route[1];
    EXPECT_NEAR(distance(area, route[2]), 1000.0, 1.0);
    EXPECT_NEAR(route[2].latitude, area.latitude, 1e-5);
    EXPECT_NEAR(distance(area, route[3]), 200.0, 1.0) << "back over the start, one width over";
    EXPECT_LT(route[3].latitude, area.latitude);
    // Leg 1 ends 1000 m east of the turnpoint and leg 3 ends 1000 m east and 400 m south of it:
    // two widths apart.
    EXPECT_NEAR(distance(route[2], route[4]), 400.0, 1.0);

    EXPECT_DOUBLE_EQ(pilot.cruise_speed_, 40.0);
    EXPECT_DOUBLE_EQ(pilot.cruise_altitude_, 150.0);
    EXPECT_DOUBLE_EQ(pilot.home_heading_, 90.0);
    // Building the route doesn't start the mission; the pilot stays inactive until start() is
    // called.
    EXPECT_TRUE(pilot.takeoff_pending_);
    EXPECT_FALSE(pilot.active_);
}

TEST_F(UAVRoute, WithoutATaskTheRouteIsTheLaunchPosition) {
    aircraft.task_ = nullptr;
    initFlight();
    ASSERT_EQ(pilot.waypoints_.size(), 1u);
    EXPECT_EQ(pilot.waypoints_.front().name, "Launch position");
}

TEST_F(UAVRoute, AWaypointIsReachedWithinFiveHundredMetres) {
    task.tps_.push_back(pointFrom(field_lat, field_lon, 0.0, 3000.0, "A"));
    VskTaskPoint b = pointFrom(field_lat, field_lon, 90.0, 3000.0, "B");
    // Only B gets an altitude of its own, so the checks below can tell it from the cruise altitude
    // before and after.
    b.value2 = 300.0;
    b.value2_set = true;
    task.tps_.push_back(b);
    task.tps_.push_back(pointFrom(field_lat, field_lon, 90.0, 6000.0, "C"));
    initFlight();
    pilot.waypoints_.pop_front();  // the launch is over

    // Just outside the 500 m radius; the 499 m below is just inside.
    placeBefore(500.5);
    pilot.timeStep(physics_dt, aircraft, module);
    EXPECT_EQ(pilot.waypoints_.front().name, "A");
    // On the mission the throttle holds the speed and the pitch holds the height, so the mode that
    // holds speed by pitch has to be off.
    EXPECT_TRUE(pilot.track_on_ && pilot.agl_pitch_on_ && pilot.speed_throttle_on_ && pilot.heading_bank_on_);
    EXPECT_FALSE(pilot.speed_pitch_on_ || pilot.roll_simple_on_);

    placeBefore(499.0);
    pilot.timeStep(physics_dt, aircraft, module);
    ASSERT_EQ(pilot.waypoints_.front().name, "B");
    // From A (3 km north) to B (3 km east): south-east.
    EXPECT_NEAR(pilot.course_, 135.0, 0.5);
    EXPECT_DOUBLE_EQ(pilot.altitude_target_, 300.0) << "B's own altitude";
    EXPECT_DOUBLE_EQ(pilot.speed_target_, 40.0);

    placeBefore(100.0);
    pilot.timeStep(physics_dt, aircraft, module);
    ASSERT_EQ(pilot.waypoints_.front().name, "C");
    // From B, 3 km east of the field, to C, 6 km east: due east.
    EXPECT_NEAR(pilot.course_, 90.0, 0.5);
    // C sets no altitude, so the target returns to the cruise altitude; B's 300 m must not carry
    // over.
    EXPECT_DOUBLE_EQ(pilot.altitude_target_, 150.0);
    EXPECT_FALSE(pilot.landing_);

    // The last point reached: the circuit to the home field begins at once.
    placeBefore(100.0);
    pilot.timeStep(physics_dt, aircraft, module);
    EXPECT_TRUE(pilot.landing_);
    // The circuit replaces the used-up route. It ends at the launch position, and the runway
    // heading is the one the aircraft had at launch.
    ASSERT_EQ(pilot.waypoints_.size(), 3u);
    EXPECT_EQ(pilot.waypoints_.back().name, "Touchdown");
    EXPECT_NEAR(pilot.waypoints_.back().latitude, field_lat, 1e-9);
    EXPECT_NEAR(pilot.waypoints_.back().longitude, field_lon, 1e-9);
    EXPECT_DOUBLE_EQ(pilot.runway_heading_, 90.0);
}

TEST_F(UAVRoute, AnInactivePilotOnlyHoldsTheBrake) {
    initFlight();
    VskAircraftControls controls;
    aircraft.controls_ = &controls;
    controls.wheelbrakes_on_airbrakes_ = false;
    controls.wheel_brake_ = 0.0;
    // An arbitrary value that must survive the step, showing that the inactive pilot leaves the
    // elevator alone.
    controls.elevator_ = 0.3;
    pilot.timeStep(physics_dt, aircraft, module);
    EXPECT_EQ(controls.wheel_brake_, 1.0);
    EXPECT_EQ(controls.elevator_, 0.3);
    EXPECT_TRUE(pilot.takeoff_pending_);
    {
        StderrCapture capture;
        pilot.start();
        EXPECT_EQ(capture.text(), "UAV Pilot activated\n");
    }
    // The first step after start() releases the brake.
    pilot.timeStep(physics_dt, aircraft, module);
    EXPECT_EQ(controls.wheel_brake_, 0.0);
    // The controls are a local of this test and go before the fixture's aircraft does.
    aircraft.controls_ = nullptr;
}

TEST_F(UAVRoute, AHugeScanIsCut) {
    VskTaskPoint tp = pointFrom(field_lat, field_lon, 0.0, 3000.0, "Area");
    // Asks for a hundred million lines, which would fill the memory if the route took them all.
    tp.actions.push_back(new VskWaypointActionScanArea(10.0, 100.0, 0.0, 100.0, 25.0, 100000000));
    task.tps_.push_back(tp);
    initFlight();
    // The three others are the launch position and the turnpoint before and after the scan.
    EXPECT_EQ(pilot.waypoints_.size(), 3u + VskUAVPilot::max_scan_lines);
}

// A whole mission of the demo tug as a drone: take-off, one turnpoint
// 6 km out, the circuit and the landing back at the take-off point.
TEST(UAVFlight, TugFliesItsMissionAndLandsAtHome) {
    DemoData data;
    FakeSimulation sim;
    FakeFlightModule module{sim};
    // A field well above sea level, so that mixing up altitude and height above ground would show
    // in the flight.
    module.terrain_.setElevation(400.0);
    VskAircraft aircraft;
    ASSERT_TRUE(loadDemo(aircraft, "pawnee", module, sim));
    standOnGround(aircraft, module, 0.0);
    VskTask task;
    task.tps_.push_back(pointFrom(field_lat, field_lon, 20.0, 6000.0, "Out"));
    aircraft.task_ = &task;
    auto* pilot = new VskUAVPilot;
    aircraft.autopilot_ = pilot;
    {
        StderrCapture quiet;
        // The route is built from the position on the ground, which thereby becomes home, so this
        // comes after standOnGround() and before start().
        ASSERT_TRUE(pilot->initFlight(aircraft, module.terrain(), 200.0, 150.0));
        pilot->start();
    }
    bool landing_seen = false;
    double max_agl = 0.0;
    double t = 0.0;
    // The pilot turns itself inactive when the mission is over; 1200 s of simulated time is the
    // limit if it never does.
    for (; t < 1200.0 && pilot->active_; t += physics_dt) {
        aircraft.timeStep(physics_dt, module);
        // Remembered over the whole flight, so the check after the loop doesn't depend on the
        // flag's final state.
        landing_seen = landing_seen || pilot->landing_;
        max_agl = std::fmax(max_agl, aircraft.alt_ - module.terrain_.elevation());
    }
    aircraft.task_ = nullptr;
    double const home = Amx::greatCircleDistance(aircraft.lat_ * Amx::deg_to_rad, aircraft.lon_ * Amx::deg_to_rad,
                                                 field_lat * Amx::deg_to_rad, field_lon * Amx::deg_to_rad);
    std::printf("UAV mission: %.0f s, highest %.0f m above the field, stopped %.0f m from home at %.1f m/s\n", t,
                max_agl, home, aircraft.v_ned_.length());
    EXPECT_TRUE(landing_seen);
    EXPECT_FALSE(pilot->active_) << "still flying after " << t << " s";
    // The cruise altitude is 200 m; 150 m leaves room for the height control and still proves a
    // real climb.
    EXPECT_GT(max_agl, 150.0);
    // The distance is to where the aircraft stopped, not where it touched down, so it includes the
    // landing roll.
    EXPECT_LT(home, 600.0);
    EXPECT_LT(aircraft.v_ned_.length(), 2.0);
}

}  // namespace
