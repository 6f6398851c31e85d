// The demo fleet flies its figures trimmed hands-off in still standard air:
// the sailplane's sink rate at points of its published polar, the tug's
// climb and speed, the airbrakes, the elevator's reach, the self-launcher's
// motor. The polars over their whole range, measured by the polar test
// pilot, are the pilots' fidelity tests.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "Amx.h"
#include "CirclingFlight.h"
#include "FakeFlightModule.h"
#include "FakeSimulation.h"
#include "SteadyFlight.h"
#include "TestSupport.h"
#include "VskAircraft.h"
#include "VskAircraftConfig.h"
#include "VskAircraftControls.h"
#include "VskDataDir.h"
#include "VskSituation.h"
#include "aero/VskPmAeroModel.h"
#include "engines/VskEngineModel.h"
#include "mass/VskAircraftMass.h"

namespace {

std::string const demo_data_dir = std::string(VT_TEST_DATA) + "/../../../../data";

std::string fleetDir(char const* name) { return demo_data_dir + "/aircraft/" + name; }

struct Fleet : ::testing::Test {
    // The airfoil and fuselage tables live in the demo data directory.
    Fleet() : saved_data_dir(Vsk::data_dir) { Vsk::data_dir = demo_data_dir; }
    ~Fleet() override { Vsk::data_dir = saved_data_dir; }

    std::string saved_data_dir;
    vttest::FakeSimulation sim;
    vttest::FakeFlightModule module{sim};
    VskAircraft aircraft;

    void load(char const* name) {
        ASSERT_TRUE(aircraft.initialize(fleetDir(name).c_str(), "aircraft.cfg", module)) << sim.logText();
    }
    // Trims at eas (km/h) and flies a minute.
    vttest::FlightRecord fly(double eas_kmh, double alt = 600.0, double seconds = 60.0) {
        vttest::TrimPoint trim;
        EXPECT_TRUE(vttest::trimStraightFlight(aircraft, module, eas_kmh / 3.6, alt, 47.0, 8.0, trim))
            << "at " << eas_kmh << " km/h";
        return vttest::flyHandsOff(aircraft, module, seconds);
    }
};

// The published three-point polar as the configuration fits it.
double publishedSink(VskAircraftConfig const& c, double v_kmh) {
    return -(c.polar_a_ * v_kmh * v_kmh + c.polar_b_ * v_kmh + c.polar_c_);
}

TEST_F(Fleet, SailplaneSinksAsItsPublishedPolarSays) {
    load("stdcirrus");
    ASSERT_NE(dynamic_cast<VskPmAeroModel*>(aircraft.aero_model_), nullptr);
    VskAircraftConfig const& c = *aircraft.config_;
    EXPECT_NEAR(aircraft.mass_model_->total_mass_, 337.0, 0.5);

    double const least_sink_speed = c.polar_b_ / (-2.0 * c.polar_a_);
    double const best_glide_speed = std::sqrt(c.polar_c_ / c.polar_a_);
    struct Case {
        char const* what;
        double speed;
    } const cases[] = {{"least sink", least_sink_speed},
                       {"best glide", best_glide_speed},
                       {"fast", 150.0},
                       {"faster", 180.0}};
    for (Case const& k : cases) {
        SCOPED_TRACE(k.what);
        vttest::FlightRecord const r = fly(k.speed);
        double const published = publishedSink(c, k.speed);
        // Hands-off the trimmed speed holds.
        EXPECT_NEAR(r.mean_eas * 3.6, k.speed, 0.01 * k.speed);
        EXPECT_LT(r.max_alpha_change, 0.01);
        EXPECT_NEAR(r.sink_sea_level, published, 0.05 * published)
            << k.speed << " km/h: flies " << r.sink_sea_level << " m/s, published " << published;
        EXPECT_NEAR(r.glide_ratio, r.mean_tas / r.sink, 0.01 * r.glide_ratio);
    }
}

struct FleetPolar : Fleet, ::testing::WithParamInterface<char const*> {};

// Full airbrakes steepen the approach at 90 km/h to the 1:8 to 1:10 of
// sailplane airbrakes: no published figure for these types was at hand.
TEST_P(FleetPolar, AirbrakesSteepenTheApproach) {
    load(GetParam());
    aircraft.controls_->airbrakes_ = 1.0;
    vttest::FlightRecord const r = fly(90.0, 600.0, 20.0);
    std::printf("%s, full airbrakes at 90 km/h: glide 1:%.1f, sink %.2f m/s\n", GetParam(), r.glide_ratio,
                r.sink_sea_level);
    EXPECT_GT(r.glide_ratio, 8.0);
    EXPECT_LT(r.glide_ratio, 10.0);
}

// The elevator reaches from least sink to 200 km/h with travel to spare, the
// stick moving forward as the speed grows, and holds a 40 degree thermalling
// circle 15 % above the least-sink speed. Least sink is the polar's, but not
// below its first point by more than a tenth: a quadratic through three
// points says nothing much further out (the LS8's would have it at 61 km/h).
TEST_P(FleetPolar, TrimsAcrossItsSpeedsAndCircles) {
    double const margin = 0.15;  // of the stick's travel
    load(GetParam());
    VskAircraftConfig const& c = *aircraft.config_;
    double const vertex = c.polar_b_ / (-2.0 * c.polar_a_);
    double const least_sink_speed = vertex < 0.9 * c.polar_v1_ ? c.polar_v1_ : vertex;
    double last = 2.0;
    for (double v : {least_sink_speed, 200.0}) {
        SCOPED_TRACE(testing::Message() << v << " km/h");
        vttest::TrimPoint trim;
        ASSERT_TRUE(vttest::trimStraightFlight(aircraft, module, v / 3.6, 600.0, 47.0, 8.0, trim));
        EXPECT_LT(std::fabs(trim.elevator_trim), 1.0 - margin);
        EXPECT_LT(trim.elevator_trim, last);
        last = trim.elevator_trim;
    }

    double const eas = 1.15 * least_sink_speed / 3.6;
    vttest::TrimPoint trim;
    ASSERT_TRUE(vttest::trimStraightFlight(aircraft, module, eas, 900.0, 47.0, 8.0, trim));
    vttest::BankSpeedHold hold(40.0 * Amx::deg_to_rad, eas);
    vttest::flyCircles(aircraft, module, hold, 30.0);
    vttest::CircleRecord const r = vttest::flyCircles(aircraft, module, hold, 30.0);
    EXPECT_NEAR(r.mean_eas, eas, 0.5 / 3.6);
    EXPECT_LT(r.max_bank_error, 1.0 * Amx::deg_to_rad);
    EXPECT_LT(aircraft.controls_->elevator_ + aircraft.controls_->elevator_trim_, 1.0 - margin);
}

INSTANTIATE_TEST_SUITE_P(Gliders, FleetPolar,
                         ::testing::Values("stdcirrus", "twin2", "ls8", "ventus2", "antares18s", "antares20e"),
                         [](::testing::TestParamInfo<char const*> const& info) { return std::string(info.param); });

// The demo tug is defined in towing trim, the hopper empty (826 kg). Loaded
// to its gross weight, the hopper full, it meets the type's published
// figures: the initial climb at sea level, the climb at 1000 m and the
// maximum speed level at full power.
TEST_F(Fleet, TugInTowingTrimMeetsItsPublishedFiguresWhenLoaded) {
    load("pawnee");
    EXPECT_NEAR(aircraft.mass_model_->total_mass_, 826.0, 1.0);
    aircraft.controls_->throttle_ = 1.0;
    vttest::startEngine(aircraft, module);
    // Its best climb in towing trim lies inside the published aerotow speeds
    // (100 to 120 km/h), where the tow pilot flies it.
    double best_speed = 0.0, best_climb = 0.0;
    for (double v : {90.0, 100.0, 110.0, 120.0, 130.0}) {
        double const climb = -fly(v, 100.0, 20.0).sink_sea_level;
        if (climb > best_climb) {
            best_climb = climb;
            best_speed = v;
        }
    }
    EXPECT_GE(best_speed, 100.0);
    EXPECT_LE(best_speed, 120.0);

    // The gross weight: the same definition with 489 kg in the hopper.
    vttest::TempDir dir;
    std::filesystem::copy(fleetDir("pawnee"), dir.path(), std::filesystem::copy_options::recursive);
    std::ofstream(dir.file("mass.dat"), std::ios::app)
        << "mass {\n  name = Hopper\n  mass = 489\n  position = [ 0.3 0 0.0 ]\n}\n";
    VskAircraft gross;
    ASSERT_TRUE(gross.initialize(dir.path().c_str(), "aircraft.cfg", module)) << sim.logText();
    EXPECT_NEAR(gross.mass_model_->total_mass_, 1315.0, 1.0);
    gross.controls_->throttle_ = 1.0;
    vttest::startEngine(gross, module);
    auto flyGross = [&](double eas_kmh, double alt, double seconds) {
        vttest::TrimPoint trim;
        EXPECT_TRUE(vttest::trimStraightFlight(gross, module, eas_kmh / 3.6, alt, 47.0, 8.0, trim));
        return vttest::flyHandsOff(gross, module, seconds);
    };
    // The published figures hold at sea level.
    vttest::FlightRecord const r = flyGross(120.0, 100.0, 60.0);
    double const published = 192.0 / 60.0;  // 630 ft/min
    EXPECT_NEAR(-r.sink_sea_level, published, 0.05 * published) << "climbs " << -r.sink << " m/s";
    EXPECT_EQ(r.glide_ratio, 0.0);
    EXPECT_TRUE(gross.engine_->running_);
    // At 1000 m, the climb falling off linearly towards the absolute ceiling
    // that the published service ceiling (13,000 ft, where the climb is down
    // to 100 ft/min) puts at about 4,700 m.
    vttest::FlightRecord const high = flyGross(120.0, 1000.0, 20.0);
    double const absolute_ceiling = 13000.0 * 0.3048 * 630.0 / 530.0;
    double const published_high = published * (1.0 - high.mean_alt / absolute_ceiling);
    EXPECT_NEAR(-high.sink, published_high, 0.10 * published_high) << "climbs " << -high.sink << " m/s";
    // Full power holds the published maximum speed level.
    vttest::FlightRecord const fast = flyGross(188.0, 100.0, 60.0);
    EXPECT_NEAR(fast.sink, 0.0, 0.3);
}

// A situation file that sets nothing starts the default aircraft, which
// trims at the default start speed and holds it hands-off in a steady glide.
TEST_F(Fleet, SituationWithDefaultValuesFlies) {
    vttest::TempDir dir;
    VskSituation stn;
    ASSERT_TRUE(stn.load(dir.write("default.stn", "# nothing set\n")));
    EXPECT_EQ(stn.aircraftId, "twin2");
    load(stn.aircraftId.c_str());
    ASSERT_NE(dynamic_cast<VskPmAeroModel*>(aircraft.aero_model_), nullptr);

    double const eas_kmh = stn.speed * 3.6;
    vttest::FlightRecord const r = fly(eas_kmh, stn.altitude);
    EXPECT_NEAR(r.mean_eas * 3.6, eas_kmh, 0.01 * eas_kmh);
    EXPECT_LT(r.max_alpha_change, 0.01);
    double const published = publishedSink(*aircraft.config_, eas_kmh);
    EXPECT_NEAR(r.sink_sea_level, published, 0.03 * published);
}

// The aircraft ids the simulation names are in the demo data.
TEST_F(Fleet, AircraftIdsTheSimulationNamesExist) {
    load("antares");
    EXPECT_EQ(aircraft.type_, "Antares 20E");
}

TEST_F(Fleet, SelfLauncherGlidesItsPolarAndClimbsOnItsMotor) {
    load("antares20e");
    VskAircraftConfig const& c = *aircraft.config_;
    double const best_glide_speed = std::sqrt(c.polar_c_ / c.polar_a_);
    vttest::FlightRecord const glide = fly(best_glide_speed);
    EXPECT_NEAR(glide.sink_sea_level, publishedSink(c, best_glide_speed), 0.05 * publishedSink(c, best_glide_speed));
    EXPECT_FALSE(aircraft.engine_->extended_);

    // Full throttle opens the doors, raises the pylon and runs the motor;
    // the published climb is about 4 m/s.
    aircraft.controls_->throttle_ = 1.0;
    vttest::startEngine(aircraft, module);
    EXPECT_TRUE(aircraft.engine_->extended_);
    vttest::FlightRecord const climb = fly(100.0, 100.0);
    EXPECT_GT(aircraft.engine_->power_, 30000.0);
    EXPECT_GT(-climb.sink, 3.0);
    EXPECT_LT(-climb.sink, 5.0);
    EXPECT_LT(aircraft.engine_->charge_, 1.0);
}

}  // namespace
