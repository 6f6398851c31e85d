// The tow pilot's user steps and its turn away from rising terrain, on a
// bare tug in the air.

#include <cmath>
#include <filesystem>
#include <fstream>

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

// Flat ground at 0 m with mountains of 2000 m in a sector of bearings seen
// from one point.
class Sector : public vttest::FakeGround {
public:
    Sector() : FakeGround(1e-4) {}
    double elevationAt(double lat, double lon) const override {
        double const dy = lat - lat0;
        double const dx = (lon - lon0) * std::cos(lat0 * Amx::deg_to_rad);
        if (std::hypot(dx, dy) < 1e-6) return 0.0;
        double const b = std::atan2(dx, dy) * Amx::rad_to_deg;
        return b >= from && b <= to ? 2000.0 : 0.0;
    }
    static constexpr double lat0 = 47.0, lon0 = 8.0;
    double from = 0.0, to = 0.0;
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

TEST(TowPilot, TurnsAwayFromRisingTerrainToTheNearerClearSide) {
    struct Case {
        double from, to;  // blocked bearings
        double turn;      // 0: none
    } const cases[] = {
        {-60.0, 60.0, 87.0},      // both sides clear at 87: equal clearance, right
        {-100.0, 40.0, 58.0},     // right clears first
        {-40.0, 100.0, -58.0},    // left clears first
        {-180.0, 180.0, 174.0},   // nothing clear: both end at 174
        {90.0, 120.0, 0.0},       // clear ahead
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.from);
        SectorFlight flight;
        flight.ground_.from = c.from;
        flight.ground_.to = c.to;
        VskAircraft tug;
        tug.controls_ = new VskAircraftControls;
        tug.tow_hook_ = new VskTowHook;
        tug.tow_hook_->attached_ = true;
        tug.setPosition(Sector::lat0, Sector::lon0, 1000.0);
        tug.updateEarthToLocal(Sector::lat0, Sector::lon0);
        tug.setRotations(0.0, 0.0, 0.0);
        tug.v_abs_ = 40.0;
        auto* pilot = new VskTowPilot;
        tug.autopilot_ = pilot;
        pilot->active_ = true;
        pilot->auto_route_ = false;
        pilot->tow_heading_ = 0.0;
        pilot->heading_target_ = 0.0;
        pilot->terrain_timer_ = 100.0;
        vttest::StderrCapture err;
        pilot->timeStep(0.02, tug, flight);
        std::string const text = err.text();
        if (c.turn == 0.0) {
            EXPECT_EQ(text, "");
            EXPECT_EQ(pilot->terrain_interval_, 15.2);
            continue;
        }
        char expected[64];
        std::snprintf(expected, sizeof expected, "Towplane: turning away with %f \n", c.turn);
        EXPECT_EQ(text, expected);
        EXPECT_NEAR(pilot->tow_heading_, c.turn < 0.0 ? 360.0 + c.turn : c.turn, 1e-9);
        EXPECT_EQ(pilot->terrain_interval_, 5.1);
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
