// The tow pilot's user steps and its turn away from rising terrain, on a
// bare tug in the air.

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "Amx.h"
#include "FakeAtmosphere.h"
#include "FakeGround.h"
#include "TestSupport.h"
#include "VskAircraft.h"
#include "VskAircraftControls.h"
#include "VskFlightContext.h"
#include "VskOptions.h"
#include "VskPilotBuilder.h"
#include "PilotFlight.h"
#include "VskTowPilot.h"
#include "hooks/VskTowHook.h"

namespace {

TEST(TowPilot, SpeedStepsStopAtTheirLimits) {
    VskTowPilot pilot;
    struct Case {
        double start, step;
        double result;
        char const* message;
    } const cases[] = {
        {38.5, 5.0 / 3.6, 38.5 + 5.0 / 3.6, "Towplane: Increasing speed to 143.600000\n"},
        {248.0, 10.0, 250.0, "Towplane: Increasing speed to 900.000000\n"},
        {12.0, -5.0, 10.0, "Towplane: Decreasing speed to 36.000000\n"},
    };
    for (auto const& c : cases) {
        pilot.best_climb_speed_ = c.start;
        vttest::StderrCapture err;
        if (c.step > 0.0)
            pilot.incTowingSpeed(c.step);
        else
            pilot.decTowingSpeed(c.step);
        EXPECT_NEAR(pilot.best_climb_speed_, c.result, 1e-9);
        EXPECT_EQ(err.text(), c.message);
    }
}

TEST(TowPilot, FirstHeadingStepTakesOverFromTheOwnRoute) {
    VskTowPilot pilot;
    pilot.tow_heading_ = 100.0;
    pilot.current_heading_ = 355.0;
    vttest::StderrCapture err;
    pilot.incTowingHeading(10.0);
    EXPECT_FALSE(pilot.auto_route_);
    EXPECT_NEAR(pilot.tow_heading_, 5.0, 1e-9) << "from the present heading, wrapped";
    pilot.decTowingHeading(-10.0);
    EXPECT_NEAR(pilot.tow_heading_, 355.0, 1e-9) << "from the user's heading now";
    EXPECT_EQ(err.text(),
              "Towplane: heading 355.000000 changing to 365.000000 resulting in 5.000000\n"
              "Towplane: heading 5.000000 changing to -5.000000 resulting in 355.000000\n");
}

// Ground with mountains in a sector of bearings seen from one point, of
// one height to the left of north and another to the right, and lower
// ground of a height per side outside the sector; none beyond extent
// degrees from the point.
class Sector : public vttest::FakeGround {
public:
    Sector() : FakeGround(1e-4) {}
    double elevationAt(double lat, double lon) const override {
        double const dy = lat - lat0;
        double const dx = (lon - lon0) * std::cos(lat0 * Amx::deg_to_rad);
        if (std::hypot(dx, dy) < 1e-6) return 0.0;
        double const b = std::atan2(dx, dy) * Amx::rad_to_deg;
        if (b >= from && b <= to) return b < 0.0 ? left : right;
        return b < 0.0 ? outside_left : outside_right;
    }
    bool hasGround(double lat, double lon) const override { return std::hypot(lat - lat0, lon - lon0) < extent; }
    static constexpr double lat0 = 47.0, lon0 = 8.0;
    double from = 0.0, to = 0.0;
    double left = 2000.0, right = 2000.0;
    double outside_left = 0.0, outside_right = 0.0;
    double extent = 1e9;
};

class SectorFlight : public VskFlightContext {
public:
    VskAtmosphere const& atmosphere() const override { return air_; }
    TzxGroundQuery const& terrain() const override { return ground_; }
    VskOptions const& options() const override { return options_; }
    Sector ground_;

private:
    vttest::FakeAtmosphere air_;
    VskOptions options_;
};

// A tug towing north at 1000 m, flown by its pilot from a bare aircraft.
struct TowingTug {
    VskAircraft tug;
    VskTowPilot* pilot = new VskTowPilot;

    TowingTug() {
        tug.controls_ = new VskAircraftControls;
        tug.tow_hook_ = new VskTowHook;
        tug.tow_hook_->attached_ = true;
        tug.setPosition(Sector::lat0, Sector::lon0, 1000.0);
        tug.updateEarthToLocal(Sector::lat0, Sector::lon0);
        tug.setRotations(0.0, 0.0, 0.0);
        tug.v_abs_ = 40.0;
        tug.autopilot_ = pilot;
        pilot->active_ = true;
        pilot->auto_route_ = false;
        pilot->tow_heading_ = 0.0;
        pilot->heading_target_ = 0.0;
    }
    // One step with the terrain check due; what the pilot wrote.
    std::string checkTerrain(VskFlightContext const& context) {
        pilot->terrain_timer_ = 100.0;
        vttest::StderrCapture err;
        pilot->timeStep(0.02, tug, context);
        return err.text();
    }
};

TEST(TowPilot, TurnsAwayFromRisingTerrainToTheNearerClearSide) {
    struct Case {
        double from, to;                     // blocked bearings
        double left, right;                  // their heights
        double outside_left, outside_right;  // the ground beside them
        double turn;                         // 0: none
    } const cases[] = {
        {-60.0, 60.0, 2000, 2000, 0, 0, 87.0},     // both sides clear at 87: equal clearance, right
        {-100.0, 40.0, 2000, 2000, 0, 0, 58.0},    // right clears first
        {-40.0, 100.0, 2000, 2000, 0, 0, -58.0},   // left clears first
        {-180.0, 180.0, 2000, 2000, 0, 0, 174.0},  // nothing clear: both end at 174, equal
        {90.0, 120.0, 2000, 2000, 0, 0, 0.0},      // clear ahead
        // Both clear at one angle: toward the side with more room.
        {-60.0, 60.0, 2000, 2000, 500, 100, 87.0},
        {-60.0, 60.0, 2000, 2000, 100, 500, -87.0},
        // Neither clears: toward the lower mountains.
        {-180.0, 180.0, 1900, 2000, 0, 0, -174.0},
        {-180.0, 180.0, 2000, 1900, 0, 0, 174.0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " " + std::to_string(c.outside_left) + " " + std::to_string(c.left));
        SectorFlight flight;
        flight.ground_.from = c.from;
        flight.ground_.to = c.to;
        flight.ground_.left = c.left;
        flight.ground_.right = c.right;
        flight.ground_.outside_left = c.outside_left;
        flight.ground_.outside_right = c.outside_right;
        TowingTug t;
        std::string const text = t.checkTerrain(flight);
        if (c.turn == 0.0) {
            EXPECT_EQ(text, "");
            EXPECT_EQ(t.pilot->terrain_interval_, 15.2);
            continue;
        }
        char expected[64];
        std::snprintf(expected, sizeof expected, "Towplane: turning away with %f \n", c.turn);
        EXPECT_EQ(text, expected);
        EXPECT_NEAR(t.pilot->tow_heading_, c.turn < 0.0 ? 360.0 + c.turn : c.turn, 1e-9);
        EXPECT_EQ(t.pilot->terrain_interval_, 5.1);
    }
}

// Where no ground is known ahead there is nothing to turn from: the answer
// of an earlier look at the mountains does not stand in for it.
TEST(TowPilot, NoGroundAheadIsNoObstacle) {
    SectorFlight flight;
    flight.ground_.from = -180.0;
    flight.ground_.to = 180.0;
    flight.ground_.extent = 0.01;  // about 1 km round the point
    TowingTug t;
    ASSERT_NE(t.checkTerrain(flight), "") << "the mountains 500 m ahead";
    EXPECT_EQ(t.pilot->terrain_interval_, 5.1);
    // 2 km north: nothing known 500 m ahead, nor to the sides.
    t.tug.setPosition(Sector::lat0 + 0.018, Sector::lon0, 1000.0);
    t.pilot->heading_target_ = t.pilot->tow_heading_ = 0.0;
    EXPECT_EQ(t.checkTerrain(flight), "");
    EXPECT_EQ(t.pilot->tow_heading_, 0.0);
    EXPECT_EQ(t.pilot->terrain_interval_, 15.2);
    EXPECT_EQ(t.pilot->clearanceAhead(flight.terrain(), t.tug, 0.0), std::numeric_limits<double>::infinity());
}

// The tug lets go of the glider when its attitude is out of hand (pitch
// beyond 30 degrees, bank beyond 60 either way) or when it sinks below 20 m.
TEST(TowPilot, EmergencyReleaseAtItsLimits) {
    struct Case {
        double pitch_deg, roll_deg, te, agl;
        char const* message;  // nullptr: still towing
    } const cases[] = {
        {0.0, 59.9, 0.0, 500.0, nullptr},
        {0.0, 60.1, 0.0, 500.0, "Towplane emergency release (bad attitude) \n"},
        {0.0, -60.1, 0.0, 500.0, "Towplane emergency release (bad attitude) \n"},
        {0.0, -59.9, 0.0, 500.0, nullptr},
        {29.9, 0.0, 0.0, 500.0, nullptr},
        {30.1, 0.0, 0.0, 500.0, "Towplane emergency release (bad attitude) \n"},
        {-30.1, 0.0, 0.0, 500.0, "Towplane emergency release (bad attitude) \n"},
        {0.0, 0.0, -0.1, 19.9, "Towplane emergency release (low and falling) \n"},
        {0.0, 0.0, 0.1, 19.9, nullptr},
        {0.0, 0.0, -0.1, 20.1, nullptr},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::to_string(c.pitch_deg) + " " + std::to_string(c.roll_deg) + " " + std::to_string(c.agl));
        SectorFlight flight;  // flat ground at 0 m
        flight.ground_.from = flight.ground_.to = 170.0;
        TowingTug t;
        t.tug.setPosition(Sector::lat0, Sector::lon0, c.agl);
        t.tug.pitch_ = c.pitch_deg * Amx::deg_to_rad;
        t.tug.roll_ = c.roll_deg * Amx::deg_to_rad;
        t.tug.te_vario_ = c.te;
        vttest::StderrCapture err;
        t.pilot->timeStep(0.02, t.tug, flight);
        EXPECT_EQ(err.text(), c.message ? c.message : "");
        EXPECT_EQ(t.tug.tow_hook_->attached_, c.message == nullptr);
    }
}

TEST(TowPilot, DefinitionFileNamesTheTowPilotAndItsSettings) {
    vttest::DemoData data;
    vttest::FakeSimulation sim;
    vttest::FakeFlightModule module{sim};
    vttest::TempDir dir;
    std::string const tug = dir.path() + "/tug";
    std::filesystem::copy(vttest::demo_data_dir + "/aircraft/pawnee", tug, std::filesystem::copy_options::recursive);
    std::ofstream(tug + "/aircraft.cfg", std::ios::app) << "tow_pilot_file = towpilot.cfg\n";
    std::ofstream(tug + "/towpilot.cfg") << "best_climb = 120 km/h\nhhold_roll = 25\n";

    VskAircraft aircraft;
    VskPilotBuilder builder;
    ASSERT_TRUE(aircraft.initialize(tug.c_str(), "aircraft.cfg", module, &builder)) << sim.logText();
    auto const* pilot = dynamic_cast<VskTowPilot const*>(aircraft.autopilot_);
    ASSERT_NE(pilot, nullptr);
    EXPECT_NEAR(pilot->best_climb_speed_, 120.0 * 0.2777778, 1e-9);
    EXPECT_EQ(pilot->max_bank_, 25.0);

    // A file that cannot be read fails the aircraft.
    std::filesystem::remove(tug + "/towpilot.cfg");
    VskAircraft broken;
    vttest::StderrCapture err;
    EXPECT_FALSE(broken.initialize(tug.c_str(), "aircraft.cfg", module, &builder));
    EXPECT_NE(err.text().find("VskAutoPilot: couldn't open config file\n"), std::string::npos);
}

}  // namespace
