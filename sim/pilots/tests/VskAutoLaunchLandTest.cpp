// Automatic launch and landing: the glide path's shape, the launch's set-up
// steps, and a whole powered circuit of the demo tug on flat ground.

#include <cmath>
#include <cstdio>

#include <gtest/gtest.h>

#include "PilotFlight.h"
#include "VskAutoPilot.h"
#include "engines/VskEngineModel.h"

namespace {

using namespace vttest;

// The figures follow from one line and one parabola. The line falls from 150 m at 1000 m out, the
// parabola has its lowest point, 6.5 m, at the touchdown point, and the two meet with equal slope
// at 300 m. That needs 150 - 700 s = 6.5 + 150 s, so the slope s is 0.1688, which gives 31.8 m at
// 300 m and 65.6 m at 500 m. Beyond 1000 m the height stays at 150 m.
TEST(AutoLand, GlidePathIsALineThenATangentParabola) {
    VskAutoPilot pilot;
    pilot.initAutoland(47.0, 8.0, 0.0, 150.0, 500.0, 400.0, 1000.0, false, false);
    pilot.ground_clearance_ = 4.5;
    struct Case {
        double distance, height;
    } const cases[] = {{1500.0, 150.0}, {1000.0, 150.0}, {500.0, 65.6}, {300.0, 31.8}, {0.0, 6.5}};
    for (auto const& c : cases) EXPECT_NEAR(pilot.glidePathHeight(c.distance), c.height, 0.05) << c.distance;
    // Tangent at 300 m: the slopes of both pieces agree.
    double const e = 1e-4;
    // One difference is taken on each side of the joint, so a kink there would show as two
    // different slopes. The parabola's own curvature changes the slope by far less than the
    // tolerance over a step this small.
    double const left = (pilot.glidePathHeight(300.0) - pilot.glidePathHeight(300.0 - e)) / e;
    double const right = (pilot.glidePathHeight(300.0 + e) - pilot.glidePathHeight(300.0)) / e;
    EXPECT_NEAR(left, right, 1e-3);
}

TEST(AutoLand, CircuitPointsLieAroundTheTouchdownPoint) {
    VskAutoPilot pilot;
    pilot.initAutoland(47.0, 8.0, 0.0, 150.0, 500.0, 400.0, 1000.0, false, false);
    // Must stop the test on a mismatch: the loop below indexes three-element arrays by waypoint,
    // and a longer route would read past their ends.
    ASSERT_EQ(pilot.waypoints_.size(), 3u);
    char const* const names[] = {"Autoland", "Downwind", "Touchdown"};
    // Left-hand circuit on a north runway: the circuit lies to the west.
    double const north[] = {500.0, -1000.0, 0.0};
    double const east[] = {-400.0, -400.0, 0.0};
    int i = 0;
    for (VskWayPoint const& wp : pilot.waypoints_) {
        EXPECT_EQ(wp.name, names[i]);
        EXPECT_NEAR((wp.latitude - 47.0) * Amx::deg_to_rad * 6366707.0, north[i], 1.0) << wp.name;
        // A degree of longitude shrinks with the cosine of the latitude. At 47 degrees, 400 m west
        // is about 0.0053 degrees; without the cosine it would come out as some 587 m.
        EXPECT_NEAR((wp.longitude - 8.0) * Amx::deg_to_rad * 6366707.0 * std::cos(47.0 * Amx::deg_to_rad),
                    east[i], 1.0)
            << wp.name;
        ++i;
    }
    EXPECT_TRUE(pilot.agl_pitch_on_ && pilot.speed_throttle_on_ && pilot.rudder_on_);
    EXPECT_FALSE(pilot.speed_pitch_on_ || pilot.track_on_);
}

// Neither set-up call is made, so there are no waypoints to fly. Both step functions return true
// when they have finished, and here they must do so on the first call.
TEST(AutoLaunch, EmptyRouteEndsAtOnceWithNothingSwitched) {
    FakeSimulation sim;
    FakeFlightModule module{sim};
    VskAircraft aircraft;
    VskAutoPilot pilot;
    EXPECT_TRUE(pilot.timeStepAutolaunch(0.02, aircraft, module));
    EXPECT_FALSE(pilot.pitch_on_ || pilot.track_on_ || pilot.roll_on_);
    EXPECT_TRUE(pilot.timeStepAutoland(0.02, aircraft, module));
}

// Launch, climb on to circuit_entry metres above the field with the launch
// holds, then the circuit: the tow plane's sequence without the glider.
class CircuitPilot : public VskAutoPilot {
public:
    // Twice the 150 m circuit height handed to initAutoland, so the tug joins the circuit from
    // above.
    static constexpr double circuit_entry = 300.0;

    void timeStep(double dt, VskAircraft& aircraft, VskFlightContext const& context) override {
        double const agl = aircraft.alt_ - aircraft.search_triangle_.height_;
        if (takeoff_pending_) {
            // The launch reports its end once; from then on the climb continues at the best climb
            // speed, and the height check below is first made on the following step.
            takeoff_pending_ = !timeStepAutolaunch(dt, aircraft, context);
            if (!takeoff_pending_) speed_target_ = best_climb_speed_;
        } else if (!landing_ && agl > circuit_entry) {
            // Set before the circuit is laid out so that this branch runs only once; a second
            // initAutoland would start the landing afresh.
            landing_ = true;
            initAutoland(field_lat, field_lon, launch_heading_, 150.0, 500.0, 400.0, 1000.0, false, false);
        }
        if (landing_ && !rolled_out_) rolled_out_ = timeStepAutoland(dt, aircraft, context);
        // Runs last, so the holds act in this same step on the targets and switches set above.
        VskAutoPilot::timeStep(dt, aircraft, context);
    }
    bool landing_ = false;
    bool rolled_out_ = false;
};

TEST(AutoLaunchLand, TugFliesAPoweredCircuitToAStop) {
    DemoData data;
    FakeSimulation sim;
    FakeFlightModule module{sim};
    module.terrain_.setElevation(400.0);
    VskAircraft aircraft;
    ASSERT_TRUE(loadDemo(aircraft, "pawnee", module, sim));
    standOnGround(aircraft, module, 0.0);
    // Attached only after the tug has settled on its gear, so the launch logic takes no part in
    // the settling steps.
    auto* pilot = new CircuitPilot;
    aircraft.autopilot_ = pilot;
    pilot->setTakeoff(aircraft, module.terrain(), aircraft.heading_deg_, 10000.0);
    pilot->initAutolaunch(aircraft, 50.0, 110.0 / 3.6, 0.0);

    // Height on final against the glide path, where the path is a line and
    // where it is the flare parabola.
    double worst_path_error = 0.0;
    // Negative means not reached yet; each value is taken once, at the first step inside that
    // distance.
    double agl_at_500 = -1.0, agl_at_300 = -1.0;
    double lift_off_time = -1.0;
    double t = 0.0;
    for (; t < 900.0 && !pilot->rolled_out_; t += physics_dt) {
        aircraft.timeStep(physics_dt, module);
        double const agl = aircraft.alt_ - module.terrain_.elevation();
        if (lift_off_time < 0.0 && agl > 5.0) lift_off_time = t;
        // The empty check protects front() below. Steps before final and from the flare onwards
        // are left out, as the path is not compared there.
        if (!pilot->land_final_ || pilot->land_flare_ || pilot->waypoints_.empty()) continue;
        double dist = 0.0, bearing = 0.0;
        pilot->waypoints_.front().calcDistBearing(aircraft.lat_, aircraft.lon_, dist, bearing);
        if (agl_at_500 < 0.0 && dist < 500.0) agl_at_500 = agl;
        if (agl_at_300 < 0.0 && dist < 300.0) agl_at_300 = agl;
        // Only steps within 15 m of the centre line and 700 m of touchdown count toward the worst
        // error; the two heights above are recorded even when the tug is off the line.
        if (std::fabs(pilot->cross_track_) > 15.0 || dist > 700.0) continue;
        worst_path_error = std::fmax(worst_path_error, std::fabs(agl - pilot->glidePathHeight(dist)));
    }
    double dist = 0.0, bearing = 0.0;
    // Built anew because the pilot's route is expected to be empty once the landing is done.
    VskWayPoint touchdown;
    touchdown.latitude = field_lat;
    touchdown.longitude = field_lon;
    touchdown.calcDistBearing(aircraft.lat_, aircraft.lon_, dist, bearing);
    std::printf("circuit: lift-off %.1f s, at 500 m %.1f m (path %.1f), at 300 m %.1f m (path %.1f), worst %.1f m lined up,"
                " stopped after %.0f s, %.0f m past touchdown\n",
                lift_off_time, agl_at_500, pilot->glidePathHeight(500.0), agl_at_300, pilot->glidePathHeight(300.0),
                worst_path_error, t, dist);

    ASSERT_TRUE(pilot->rolled_out_) << "still flying after " << t << " s";
    EXPECT_TRUE(pilot->land_done_ && pilot->waypoints_.empty());
    // Also fails if the tug never left the ground, since the time is then still -1.
    EXPECT_GT(lift_off_time, 5.0);
    EXPECT_LT(lift_off_time, 40.0);
    EXPECT_LT(worst_path_error, 10.0);
    EXPECT_LT(dist, 600.0);
    // The bearing runs from the aircraft to the touchdown point, so 180 degrees means that the tug
    // stands north of it after landing northward.
    EXPECT_NEAR(bearing, 180.0, 10.0) << "rolled out past the touchdown point, along the runway";
    EXPECT_NEAR(normalizeDegrees(aircraft.heading_deg_), 0.0, 10.0);
    EXPECT_LT(aircraft.v_ned_.length(), 5.0 / 3.6);
    EXPECT_TRUE(aircraft.gearDown());
    EXPECT_FALSE(aircraft.controls_->ignition_);
}

}  // namespace
