// The demo fleet flies its published figures: the sailplane's sink rate
// across its polar and the tug's climb rate, each trimmed hands-off in still
// standard air.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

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
#include "mass/VskAircraftMassElementWaterballast.h"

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
    // Fills the water ballast tanks with kg between them.
    void loadWater(double kg) {
        std::vector<VskAircraftMassElementWaterballast*> tanks;
        for (auto& e : aircraft.mass_model_->elements_)
            if (auto* tank = e->asWaterballast()) tanks.push_back(tank);
        ASSERT_FALSE(tanks.empty());
        for (auto* tank : tanks) tank->setMass(kg / static_cast<double>(tanks.size()));
        aircraft.mass_model_->timeStep(0.02, aircraft, module.atmosphere());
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

// The published polar flown at another mass: speeds and sinks scale with
// the root of the mass.
double publishedSinkAtMass(VskAircraftConfig const& c, double ref_mass, double mass, double v_kmh) {
    double const k = std::sqrt(mass / ref_mass);
    return k * publishedSink(c, v_kmh / k);
}

struct Load {
    char const* what;
    double water;  // kg
};

// A glider of the fleet with the mass its published polar holds at and the
// water it carries on top of that (0 without ballast tanks).
struct Glider {
    char const* id;
    double ref_mass;  // kg
    double water;     // kg
};

void PrintTo(Glider const& g, std::ostream* os) { *os << g.id; }

struct FleetPolar : Fleet, ::testing::WithParamInterface<Glider> {};

// The published polar as a whole, not only at its fitted points: every
// 10 km/h from least sink to 180 km/h at the reference mass and, where the
// type carries water, ballasted, and the best glide ratio and its speed.
TEST_P(FleetPolar, FliesItsPolarOverTheSpeedRange) {
    double const tolerance = 0.03;
    Glider const& g = GetParam();
    load(g.id);
    EXPECT_NEAR(aircraft.mass_model_->total_mass_, g.ref_mass, 0.5);
    std::vector<Load> loads{{"reference mass", 0.0}};
    if (g.water > 0.0) loads.push_back({"ballasted", g.water});
    for (Load const& l : loads) {
        SCOPED_TRACE(l.what);
        if (l.water > 0.0) loadWater(l.water);
        VskAircraftConfig const& c = *aircraft.config_;
        double const mass = aircraft.mass_model_->total_mass_;
        double const k = std::sqrt(mass / g.ref_mass);
        double const least_sink_speed = k * c.polar_b_ / (-2.0 * c.polar_a_);
        std::vector<double> speeds{least_sink_speed};
        for (double v = 10.0 * std::floor(least_sink_speed / 10.0) + 10.0; v <= 180.0; v += 10.0) speeds.push_back(v);

        std::vector<double> ratios;
        std::printf("%s %s, %.1f kg: km/h, sink m/s flown, published, error\n", g.id, l.what, mass);
        for (double v : speeds) {
            vttest::FlightRecord const r = fly(v, 600.0, 20.0);
            double const published = publishedSinkAtMass(c, g.ref_mass, mass, v);
            double const error = r.sink_sea_level / published - 1.0;
            std::printf("  %6.1f %6.3f %6.3f %+6.1f %%\n", v, r.sink_sea_level, published, 100.0 * error);
            EXPECT_NEAR(error, 0.0, tolerance) << v << " km/h: flies " << r.sink_sea_level << " m/s, published "
                                               << published;
            ratios.push_back(v / 3.6 / r.sink_sea_level);
        }

        // Best glide: the parabola through the best measured ratio and its
        // neighbours.
        std::size_t i = 1;
        for (std::size_t j = 1; j + 1 < ratios.size(); ++j)
            if (ratios[j] > ratios[i]) i = j;
        ASSERT_LT(i + 1, ratios.size());
        double const x0 = speeds[i - 1], x1 = speeds[i], x2 = speeds[i + 1];
        double const y0 = ratios[i - 1], y1 = ratios[i], y2 = ratios[i + 1];
        double const d01 = (y1 - y0) / (x1 - x0), d12 = (y2 - y1) / (x2 - x1);
        double const a = (d12 - d01) / (x2 - x0);
        double const b = d01 - a * (x0 + x1);
        double const best_speed = -b / (2.0 * a);
        double const best_ratio = y1 + (best_speed - x1) * (a * (best_speed + x1) + b);
        double const published_best_speed = k * std::sqrt(c.polar_c_ / c.polar_a_);
        double const published_best_ratio =
            published_best_speed / 3.6 / publishedSinkAtMass(c, g.ref_mass, mass, published_best_speed);
        std::printf("  best glide %.1f at %.1f km/h, published %.1f at %.1f km/h\n", best_ratio, best_speed,
                    published_best_ratio, published_best_speed);
        EXPECT_NEAR(best_ratio, published_best_ratio, tolerance * published_best_ratio);
        EXPECT_NEAR(best_speed, published_best_speed, tolerance * published_best_speed);
    }
}

// Full airbrakes steepen the approach at 90 km/h to the 1:8 to 1:10 of
// sailplane airbrakes: no published figure for these types was at hand.
TEST_P(FleetPolar, AirbrakesSteepenTheApproach) {
    load(GetParam().id);
    aircraft.controls_->airbrakes_ = 1.0;
    vttest::FlightRecord const r = fly(90.0, 600.0, 20.0);
    std::printf("%s, full airbrakes at 90 km/h: glide 1:%.1f, sink %.2f m/s\n", GetParam().id, r.glide_ratio,
                r.sink_sea_level);
    EXPECT_GT(r.glide_ratio, 8.0);
    EXPECT_LT(r.glide_ratio, 10.0);
}

// The elevator reaches from least sink to 200 km/h with travel to spare, the
// stick moving forward as the speed grows, and holds a 40 degree thermalling
// circle 15 % above the least-sink speed.
TEST_P(FleetPolar, TrimsAcrossItsSpeedsAndCircles) {
    double const margin = 0.15;  // of the stick's travel
    load(GetParam().id);
    VskAircraftConfig const& c = *aircraft.config_;
    double const least_sink_speed = c.polar_b_ / (-2.0 * c.polar_a_);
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
                         ::testing::Values(Glider{"stdcirrus", 337.0, 53.0}, Glider{"twin2", 470.0, 0.0},
                                           Glider{"ls8", 345.0, 180.0}, Glider{"ventus2", 390.0, 135.0},
                                           Glider{"antares18s", 460.0, 140.0}, Glider{"antares20e", 530.0, 130.0}),
                         [](::testing::TestParamInfo<Glider> const& info) { return std::string(info.param.id); });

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
