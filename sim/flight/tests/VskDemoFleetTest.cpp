// The demo fleet flies its published figures: the sailplane's sink rate
// across its polar and the tug's climb rate, each trimmed hands-off in still
// standard air.

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "FakeFlightModule.h"
#include "FakeSimulation.h"
#include "SteadyFlight.h"
#include "VskAircraft.h"
#include "VskAircraftConfig.h"
#include "VskAircraftControls.h"
#include "VskDataDir.h"
#include "aero/VskPmAeroModel.h"
#include "engines/VskEngineModel.h"
#include "mass/VskAircraftMass.h"

namespace {

std::string const kDataDir = std::string(VT_TEST_DATA) + "/../../../../data";

std::string fleetDir(char const* name) { return kDataDir + "/aircraft/" + name; }

struct Fleet : ::testing::Test {
    // The airfoil and fuselage tables live in the demo data directory.
    Fleet() : saved_data_dir(Vsk::data_dir) { Vsk::data_dir = kDataDir; }
    ~Fleet() override { Vsk::data_dir = saved_data_dir; }

    std::string saved_data_dir;
    vttest::FakeSimulation sim;
    vttest::FakeFlightModule module{sim};
    VskAircraft aircraft;

    void load(char const* name) {
        ASSERT_TRUE(aircraft.initialize(fleetDir(name).c_str(), "aircraft.cfg", module)) << sim.logText();
    }
    // Trims at eas (km/h) and flies a minute.
    vttest::FlightRecord fly(double eas_kmh, double alt = 600.0) {
        vttest::TrimPoint trim;
        EXPECT_TRUE(vttest::trimStraightFlight(aircraft, module, eas_kmh / 3.6, alt, 47.0, 8.0, trim))
            << "at " << eas_kmh << " km/h";
        return vttest::flyHandsOff(aircraft, module, 60.0);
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

TEST_F(Fleet, TugClimbsAtItsPublishedRateAtGrossWeight) {
    load("pawnee");
    EXPECT_NEAR(aircraft.mass_model_->total_mass_, 1315.0, 1.0);
    aircraft.controls_->throttle_ = 1.0;
    vttest::startEngine(aircraft, module);
    // The published figures hold at sea level.
    vttest::FlightRecord const r = fly(110.0, 100.0);
    double const published = 192.0 / 60.0;  // 630 ft/min
    EXPECT_NEAR(-r.sink_sea_level, published, 0.10 * published) << "climbs " << -r.sink << " m/s";
    EXPECT_EQ(r.glide_ratio, 0.0);
    EXPECT_TRUE(aircraft.engine_->running_);
    // Full power holds the published maximum speed level.
    vttest::FlightRecord const fast = fly(188.0, 100.0);
    EXPECT_NEAR(fast.sink, 0.0, 0.3);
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
