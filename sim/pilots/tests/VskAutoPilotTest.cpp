// The autopilot's files, setters and the pieces of its control law, on a
// bare aircraft whose state the tests set directly.

#include <cmath>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "Amx.h"
#include "FakeFlightModule.h"
#include "FakeSimulation.h"
#include "TestSupport.h"
#include "VskAircraft.h"
#include "VskAircraftControls.h"
#include "VskAutoPilot.h"

namespace {

using vttest::StderrCapture;

// Drives the autopilot by writing its switches, targets and the aircraft's state, running a step,
// and reading back the targets, gains and control positions that step leaves. Heading, track and
// speed holds are switched on one at a time, so a wrong target points to one piece of the law. The
// file tests write small configuration and route texts to a temporary directory and check the
// return value, the exact stderr text and the fields together. Gains, limits and messages are
// compared with literal numbers and strings, so changing a default in the autopilot means changing
// them here too.
double constexpr kmh = 1.0 / 3.6;

// The default member initialisers run before the constructor body, so pilot already exists when it
// is handed to the aircraft. module is built from sim, so sim must stay declared above it.
struct Bare : ::testing::Test {
    Bare() {
        aircraft.controls_ = new VskAircraftControls;
        aircraft.setPosition(47.0, 8.0, 1000.0);
        aircraft.updateEarthToLocal(47.0, 8.0);
        aircraft.alt_ = 1000.0;
        aircraft.autopilot_ = pilot;
    }
    vttest::FakeSimulation sim;
    vttest::FakeFlightModule module{sim};
    VskAircraft aircraft;
    VskAutoPilot* pilot = new VskAutoPilot;
    vttest::TempDir dir;

    // The stream is a temporary that closes at the end of its statement, so the text is on disk
    // before the path is returned. Writing the same name again replaces the old content, which the
    // loops over bad files rely on.
    std::string write(char const* name, std::string const& text) {
        std::string const path = dir.path() + "/" + name;
        std::ofstream(path) << text;
        return path;
    }
    // Calls the autopilot alone, not the aircraft's own timeStep, so no flight dynamics run
    // between a test's settings and its checks.
    void step() { pilot->timeStep(0.02, aircraft, module); }
};

// The range excludes -180 and includes 180, so -180 comes out as 180. Whole turns drop out:
// 3600090 is 10000 turns plus 90.
TEST(PilotMath, NormalizeDegreesWrapsIntoHalfOpenCircle) {
    struct Case {
        double in, out;
    } const cases[] = {{180.0, 180.0}, {-180.0, 180.0}, {540.0, 180.0}, {-190.0, 170.0},
                       {359.0, -1.0},  {0.0, 0.0},      {-720.5, -0.5}, {3600090.0, 90.0}};
    for (auto const& c : cases) EXPECT_NEAR(normalizeDegrees(c.in), c.out, 1e-3) << c.in;
    // The line through (1, 10) and (2, 20) has slope 10, so at 3, outside both points, it gives 10
    // + 2 * 10 = 30.
    EXPECT_DOUBLE_EQ(linearExtrapolate(3.0, 1.0, 10.0, 2.0, 20.0), 30.0);
}

// The factor is (v / 100 km/h) squared and stays at 1 below that speed: 200 km/h gives 4, so a
// roll gain of 12 becomes 3.
TEST_F(Bare, GainsScheduleWithTheSquareOfTheSpeedAbove100KmH) {
    EXPECT_EQ(VskAutoPilot::speedFactor(80.0 * kmh), 1.0);
    EXPECT_NEAR(VskAutoPilot::speedFactor(200.0 * kmh), 4.0, 1e-5);

    pilot->roll_on_ = pilot->pitch_on_ = pilot->rudder_on_ = true;
    aircraft.v_air_.set(200.0 * kmh, 0.0, 0.0);
    aircraft.setVEAS(200.0 * kmh);
    step();
    EXPECT_NEAR(pilot->roll_pid_.kp_, 12.0 / 4.0, 1e-5);
    EXPECT_NEAR(pilot->pitch_pid_.kp_, 3.0 / 4.0, 1e-5);
    EXPECT_NEAR(pilot->rudder_pid_.kp_, 5.0 / 4.0, 1e-5);
    EXPECT_NEAR(pilot->rudder_heading_pid_.kp_, 0.1 / 4.0, 1e-5);

    // v_air_ still holds 200 km/h, so the return to full gains shows that the schedule follows the
    // value given to setVEAS. It also shows that each step scales the base gain afresh; dividing
    // the previous result again would never get back to 12.
    aircraft.setVEAS(90.0 * kmh);
    step();
    EXPECT_EQ(pilot->roll_pid_.kp_, 12.0);
    EXPECT_EQ(pilot->rudder_pid_.kp_, 5.0);
}

// The bank is 45 degrees * error / 20, held at 45 either way: an error of 10 gives 22.5, and 90
// still gives 45. The sign of the error picks the side.
TEST_F(Bare, HeadingErrorGrowsTheBankLinearlyUpToTheBand) {
    pilot->heading_bank_on_ = true;
    struct Case {
        double error, bank_deg;
    } const cases[] = {{20.0, 45.0}, {10.0, 22.5}, {-10.0, -22.5}, {90.0, 45.0}, {-170.0, -45.0}};
    for (auto const& c : cases) {
        // Starting the filter at the new target keeps the previous case from leaking into the
        // single step taken here.
        pilot->heading_filter_.reset(c.error);
        pilot->heading_target_ = c.error;
        aircraft.heading_deg_ = 0.0;
        step();
        EXPECT_NEAR(pilot->roll_target_, c.bank_deg * Amx::deg_to_rad, 1e-9) << c.error;
    }
}

TEST_F(Bare, CrossTrackErrorLimitsTheInterceptAngle) {
    // Course north through a point 5 km ahead; the aircraft to its west.
    pilot->track_on_ = true;
    pilot->course_ = 0.0;
    struct Case {
        double offset_m, limit_deg;
    } const cases[] = {{50.0, 30.0}, {200.0, 60.0}, {400.0, 90.0}};
    for (auto const& c : cases) {
        // Each case needs a list with just its own point, since the front waypoint is the one
        // steered for.
        pilot->waypoints_.clear();
        pilot->addWayPoint(47.045, 8.0, "ahead", 0.0);
        // Metres west become degrees of longitude by dividing by the radius of the parallel, which
        // is the sphere's radius times cos(latitude). At 47 degrees, 400 m is about 0.0053
        // degrees.
        aircraft.lon_ = 8.0 - c.offset_m / (6366707.0 * std::cos(47.0 * Amx::deg_to_rad)) * Amx::rad_to_deg;
        // Clears what the controller accumulated in the previous case, so the output depends on
        // this offset alone.
        pilot->track_pid_.reset();
        step();
        // Cross-track error is negative to the left of the course, here west of a northbound line.
        EXPECT_NEAR(pilot->cross_track_, -c.offset_m, 0.02 * c.offset_m);
        EXPECT_NEAR(pilot->track_pid_.u_max_, c.limit_deg, 0.5);
        // With a course of 0 the target heading is the controller's output itself, so equality
        // with u_max_ means the output is saturated, to the right and back towards the line.
        EXPECT_EQ(pilot->heading_target_, pilot->track_pid_.u_max_) << "a large error turns at the limit";
        EXPECT_EQ(pilot->track_side_, 1);
    }
    // The point behind: the line is flown from the other side.
    pilot->waypoints_.clear();
    // About 1.1 km south of the aircraft, which still sits 400 m west of the line from the last
    // case.
    pilot->addWayPoint(46.99, 8.0, "behind", 0.0);
    step();
    EXPECT_EQ(pilot->track_side_, -1);
}

// A point 19.9 m away counts as reached. The heading target is taken from it before it is dropped,
// so the new target shows only one step later.
TEST_F(Bare, ReachedWaypointIsDroppedAndTheNextBecomesTheTarget) {
    pilot->drop_reached_ = true;
    double const m = 19.9 / 6366707.0 * Amx::rad_to_deg;
    pilot->addWayPoint(47.0 + m, 8.0, "close", 0.0);
    pilot->addWayPoint(47.0, 9.0, "east", 0.0);
    step();
    ASSERT_EQ(pilot->waypoints_.size(), 1u);
    EXPECT_NEAR(pilot->heading_target_, 0.0, 1e-6) << "this step still aims at the dropped point";
    step();
    // The great circle to a point one degree east on the same parallel starts slightly north of
    // east, at about 89.6 degrees, hence the wide tolerance.
    EXPECT_NEAR(pilot->heading_target_, 90.0, 1.0);
    EXPECT_EQ(pilot->waypoints_.size(), 1u);
}

// The comparisons are exact because the pedal position has to arrive at the rudder unscaled and
// unfiltered, within one step.
TEST_F(Bare, RudderFollowsThePedalsWithoutARudderHold) {
    for (double pedals : {0.3, -0.7, 0.0}) {
        aircraft.controls_->pedals_ = pedals;
        step();
        EXPECT_EQ(aircraft.controls_->rudder_, pedals);
    }
    // A rudder hold below the speed where it works leaves the pedals in charge.
    pilot->rudder_on_ = true;
    aircraft.controls_->pedals_ = 0.4;
    step();
    EXPECT_EQ(aircraft.controls_->rudder_, 0.4);
}

// The limit is written back into speed_target_ itself, so the 300 km/h request is gone after the
// step. No airspeed is set here, and the pitch target must still come out finite.
TEST_F(Bare, SpeedTargetsAreKeptWithinTheirRange) {
    pilot->speed_pitch_on_ = true;
    pilot->speed_target_ = 300.0 * kmh;
    step();
    EXPECT_NEAR(pilot->speed_target_, 250.0 * kmh, 1e-4);
    EXPECT_TRUE(std::isfinite(pilot->pitch_target_));
}

// The controls receive the limited value, -1 to 1 for the surfaces and not below 0 for the
// throttle, while the pilot's own fields keep the number as requested.
TEST_F(Bare, SettersClampAndRememberTheRequest) {
    pilot->setAilerons(1.7, aircraft);
    pilot->setElevator(-3.0, aircraft);
    pilot->setThrottle(-0.2, aircraft);
    EXPECT_EQ(aircraft.controls_->ailerons_, 1.0);
    EXPECT_EQ(aircraft.controls_->elevator_, -1.0);
    EXPECT_EQ(aircraft.controls_->throttle_, 0.0);
    EXPECT_EQ(pilot->ailerons_, 1.7);
    EXPECT_EQ(pilot->throttle_, -0.2);

    // With this switch on, the wheel brake comes in only late in the airbrake travel: nothing at
    // 0.5, half at 0.9, and full for a request beyond 1.
    aircraft.controls_->wheelbrakes_on_airbrakes_ = true;
    struct Case {
        double airbrakes, wheel_brake;
    } const cases[] = {{0.5, 0.0}, {0.9, 0.5}, {1.4, 1.0}};
    for (auto const& c : cases) {
        pilot->setAirbrakes(c.airbrakes, aircraft);
        EXPECT_NEAR(aircraft.controls_->wheel_brake_, c.wheel_brake, 1e-9) << c.airbrakes;
    }
}

TEST(AutoPilotGeo, DestinationAgreesWithAnIndependentGeodesicSolver) {
    // Reference: GeodSolve -e 6366707.060240633 0 -p 9 (a sphere on which one
    // nautical mile is one arc minute), direct problem "lat lon azimuth s".
    struct Case {
        // Angles are in degrees and distances in metres; lat2 and lon2 are the expected end point.
        // The last case crosses the 180 degree meridian, so its longitude changes sign.
        double lat, lon, bearing, dist;
        double lat2, lon2;
    } const cases[] = {
        {47, 8, 0, 100000, 47.89992800000000, 8.00000000000000},
        {47, 8, 90, 100000, 46.99242177825599, 9.31942093755839},
        {47, 8, 225, 100000, 46.35992289522184, 7.07792697045135},
        {-33.5, 151.2, 123.4, 100000, -33.99209969391710, 152.10615137331692},
        {60, -20, 300, 50000, 60.22266939245306, -20.78466458027440},
        {0, 179.9, 80, 100000, 0.15626462568232, -179.21374173094560},
    };
    VskAutoPilot pilot;
    for (auto const& c : cases) {
        pilot.waypoints_.clear();
        // "Downwind" lies side_distance along bearing + 90 of the touchdown
        // point; turn the case so that leg is the one asked for.
        pilot.waypoints_.clear();
        // For a bearing of 225 the runway heading passed is 135, and the side leg at 135 + 90
        // points along 225 again.
        pilot.initAutoland(c.lat, c.lon, c.bearing - 90.0, 100.0, 0.0, c.dist, 0.0, true, false);
        // The downwind point is the second entry, so this depends on the order in which
        // initAutoland fills the list.
        VskWayPoint const& wp = *std::next(pilot.waypoints_.begin());
        double dist = 0.0, bearing = 0.0;
        // Measuring the miss in metres avoids comparing longitudes, whose degrees shrink towards
        // the poles and jump at 180.
        wp.calcDistBearing(c.lat2, c.lon2, dist, bearing);
        EXPECT_LT(dist, 1.0) << c.lat << " " << c.lon << " " << c.bearing;
    }
}

// Speeds are stored in m/s whatever their unit, so 500 fpm becomes 2.54. The pitch limit is
// converted to radians, but hhold_roll stays in degrees. A gain has to reach both the stored base
// value and the controller.
TEST_F(Bare, ConfigurationReadsGainsAndUnitValues) {
    std::string const path = write("ap.cfg",
                                   "# test pilot\n"
                                   "aroll_Kp = 8\n"
                                   "rudder_heading_Kp = 0.2\n"
                                   "rudder_Kp = 4\n"
                                   "auto_pitch_speed_maxpitch = 12\n"
                                   "hhold_roll = 30\n"
                                   "elevator_Kp = 99\n"
                                   "takeoff_speed = 100 KM/H\n"
                                   "min_climb = 70 kts\n"
                                   "best_climb = 40 m/s\n"
                                   "ideal_climb_rate = 500 fpm\n");
    StderrCapture err;
    EXPECT_TRUE(pilot->initialize(path.c_str()));
    EXPECT_EQ(err.text(), "");
    EXPECT_EQ(pilot->roll_kp_, 8.0);
    EXPECT_EQ(pilot->roll_pid_.kp_, 8.0);
    EXPECT_EQ(pilot->rudder_heading_kp_, 0.2);
    EXPECT_EQ(pilot->rudder_kp_, 4.0);
    EXPECT_NEAR(pilot->speed_pitch_pid_.u_max_, 12.0 * Amx::deg_to_rad, 1e-12);
    EXPECT_EQ(pilot->max_bank_, 30.0);
    EXPECT_NEAR(pilot->takeoff_speed_, 100.0 * 0.2777778, 1e-9);
    EXPECT_NEAR(pilot->min_climb_speed_, 70.0 * 0.5144444, 1e-9);
    EXPECT_EQ(pilot->best_climb_speed_, 40.0);
    EXPECT_NEAR(pilot->ideal_climb_rate_, 2.54, 1e-9);
}

// An unknown unit is reported, keeps the default and lets reading go on, so the result is true. A
// value that cannot be parsed, including a speed without a unit, stops reading and returns false,
// but entries already read stay in force. An infinite gain such as 1e999 is skipped without a
// message.
TEST_F(Bare, BadConfigurationValuesAreReportedAndKeepTheDefaults) {
    struct Case {
        char const* text;
        bool result;
        char const* message;
    } const cases[] = {
        {"best_climb = 40 mph\nhhold_roll = 30\n", true,
         "VskAutoPilot: Unknown unit for best_climb speed: mph\nlegal values are: kts, km/h or m/s\n"},
        {"ideal_climb_rate = 3 furlongs\n", true,
         "VskAutoPilot: Unknown unit for ideal climb rate: furlongs\nlegal values are: fpm, kts, km/h or m/s\n"},
        {"min_climb = 120 fpm\n", true,
         "VskAutoPilot: Unknown unit for min_climb speed: fpm\nlegal values are: kts, km/h or m/s\n"},
        {"hhold_roll = 30\ntakeoff_speed = fast\naroll_Kp = 1\n", false,
         "VskAutoPilot: parse error on takeoff_speed entry: fast\n"},
        {"hhold_roll = 30\nbest_climb = 40\n", false, "VskAutoPilot: parse error on best_climb entry: 40\n"},
        {"hhold_roll = 30\naroll_Kp = 1e999\nbest_climb = 1e999 m/s\n", false,
         "VskAutoPilot: parse error on best_climb entry: 1e999 m/s\n"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh pilot for each case, so the defaults checked below cannot come from an earlier
        // file.
        VskAutoPilot p;
        std::string const path = write("bad.cfg", c.text);
        StderrCapture err;
        EXPECT_EQ(p.initialize(path.c_str()), c.result);
        EXPECT_EQ(err.text(), c.message);
        EXPECT_EQ(p.best_climb_speed_, 38.5);
        EXPECT_EQ(p.min_climb_speed_, 36.0);
        EXPECT_EQ(p.ideal_climb_rate_, 2.54);
        EXPECT_EQ(p.takeoff_speed_, 0.0);
        EXPECT_EQ(p.roll_kp_, 12.0) << "a value after a parse error is not read, nor a non-finite one";
        // rfind with position 0 can match only at the start, so this selects the texts whose first
        // entry is hhold_roll.
        if (std::string(c.text).rfind("hhold", 0) == 0) {
            EXPECT_EQ(p.max_bank_, 30.0) << "read before the error";
        }
    }
    StderrCapture err;
    EXPECT_FALSE(pilot->initialize((dir.path() + "/none.cfg").c_str()));
    EXPECT_EQ(err.text(), "VskAutoPilot: couldn't open config file\n");
}

// Keys may come in any order within a block, and a missing elevation reads as 0.
TEST_F(Bare, RouteFileAppendsItsWaypoints) {
    std::string const good = write("route.dat",
                                   "wp {\n name = Start\n lat = 47.1\n lon = 8.2\n}\n"
                                   "wp {\n lat = -12.5\n lon = 130.25\n name = Far\n}\n");
    EXPECT_TRUE(pilot->readWayPoints(good.c_str()));
    ASSERT_EQ(pilot->waypoints_.size(), 2u);
    EXPECT_EQ(pilot->waypoints_.front().name, "Start");
    EXPECT_EQ(pilot->waypoints_.back().longitude, 130.25);
    EXPECT_EQ(pilot->waypoints_.back().elevation, 0.0);

    // A missing longitude, a latitude beyond 90 and an overflowing longitude all end in the same
    // message, which names the failing point.
    struct Case {
        char const* text;
        char const* message;
    } const cases[] = {
        {"wp {\n name = A\n lat = 47\n lon = 8\n}\nwp {\n name = NoLon\n lat = 47\n}\n",
         "VskAutoPilot: missing position for waypoint: NoLon\n"},
        {"wp {\n name = A\n lat = 47\n lon = 8\n}\nwp {\n name = OffGlobe\n lat = 91\n lon = 8\n}\n",
         "VskAutoPilot: missing position for waypoint: OffGlobe\n"},
        {"wp {\n name = A\n lat = 47\n lon = 8\n}\nwp {\n name = Huge\n lat = 4\n lon = 1e999\n}\n",
         "VskAutoPilot: missing position for waypoint: Huge\n"},
    };
    for (auto const& c : cases) {
        VskAutoPilot p;
        std::string const path = write("bad.dat", c.text);
        StderrCapture err;
        EXPECT_FALSE(p.readWayPoints(path.c_str())) << c.text;
        EXPECT_EQ(err.text(), c.message);
        // Points are added block by block, so A is kept although the call returns false; a caller
        // cannot take false to mean an unchanged list.
        EXPECT_EQ(p.waypoints_.size(), 1u) << "the points before stay";
    }
    StderrCapture err;
    EXPECT_FALSE(pilot->readWayPoints((dir.path() + "/none.dat").c_str()));
    EXPECT_EQ(err.text(), "VskAutoPilot: couldn't open waypoints file\n");
}

}  // namespace
