// The demo sailplane circling in a thermal of the weather model itself (not a
// double): it climbs at the rate the air rises at its circle less its sink in
// the turn, and the same circles flown outside the thermal sink.

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "Amx.h"
#include "CirclingFlight.h"
#include "FakeSimulation.h"
#include "SteadyFlight.h"
#include "TzxGeo.h"
#include "VskAircraft.h"
#include "VskAircraftConfig.h"
#include "VskConstants.h"
#include "VskDataDir.h"
#include "VskThermal.h"
#include "WeatherFlight.h"

namespace {

std::string const demo_data_dir = std::string(VT_TEST_DATA) + "/../../../../data";

constexpr double lat0 = 47.0;
constexpr double lon0 = 8.0;
constexpr double start_alt = 900.0;  // m, the ground at 0 m
constexpr double thermal_height = 2000.0;
constexpr double thermal_lifetime = 20000.0;  // s: stays mature over the flight

// Metres between two points on the local plane.
double distance(double lat_a, double lon_a, double lat_b, double lon_b) {
    double const k = Amx::deg_to_rad * Vsk::earth_radius;
    double const dn = (lat_a - lat_b) * k;
    double const de = (lon_a - lon_b) * k * std::cos(lat_a * Amx::deg_to_rad);
    return std::sqrt(dn * dn + de * de);
}

struct ThermalClimb : ::testing::Test {
    ThermalClimb() : saved_data_dir(Vsk::data_dir) { Vsk::data_dir = demo_data_dir; }
    ~ThermalClimb() override { Vsk::data_dir = saved_data_dir; }

    std::string saved_data_dir;
    vttest::FakeSimulation sim;
};

// The thermal is placed under the circle once the turn is established, its
// centre on the circle's centre or far off to the east; then the circles are
// measured for two minutes.
//
// Expected climb = air rising at the circle - sink in the turn:
//  - The air: the thermal's core strength times its radial profile at the
//    circle's radius over the column's radius at that height (the column
//    widens by a fifth per 1000 m); circle radius TAS^2 / (g tan bank).
//  - The sink in the turn: the lift grows to n = 1 / cos(bank) times the
//    weight. At the same lift coefficient the speed grows by sqrt(n) and the
//    drag with the lift, so the sink is n^1.5 times the straight-flight sink
//    at EAS / sqrt(n), taken from the published polar and brought to the
//    density at height. This leaves out what a real turn adds (the inner wing
//    slower than the outer, aileron and rudder held against the turn), which
//    the panel model does feel; with the model's 2-5 % fit of its polar that
//    stays within the tolerance of a tenth of the turning sink.
// The demo sailplane's elevator holds no less than about 92 km/h at 40
// degrees (its slowest trimmed straight flight is near 78 km/h), so it
// circles a little faster than pilots of the type do.
TEST_F(ThermalClimb, CirclingSailplaneClimbsAsTheAirAtItsCircleLessItsTurningSink) {
    struct Case {
        char const* what;
        double bank;      // degrees, positive to the right
        double eas;       // km/h
        double strength;  // m/s in the core
        double radius;    // m at the foot
        double offset;    // m east of the circle's centre
    } const cases[] = {
        {"40 degrees in a 2.5 m/s thermal", 40.0, 95.0, 2.5, 450.0, 0.0},
        {"45 degrees in a narrow 3 m/s thermal", 45.0, 100.0, 3.0, 300.0, 0.0},
        {"circling left", -40.0, 95.0, 2.5, 450.0, 0.0},
        {"too weak to climb in", 40.0, 95.0, 1.0, 450.0, 0.0},
        {"outside the thermal", 40.0, 95.0, 2.5, 450.0, 3000.0},
    };
    for (Case const& k : cases) {
        SCOPED_TRACE(k.what);
        vttest::WeatherFlight flight(lat0, lon0);
        VskAircraft aircraft;
        ASSERT_TRUE(aircraft.initialize((demo_data_dir + "/aircraft/stdcirrus").c_str(), "aircraft.cfg", flight))
            << sim.logText();
        VskAircraftConfig const& c = *aircraft.config_;
        vttest::TrimPoint trim;
        ASSERT_TRUE(vttest::trimStraightFlight(aircraft, flight, k.eas / 3.6, start_alt, lat0, lon0, trim));

        auto weather = [&](double dt) { flight.step(dt, aircraft.lat_, aircraft.lon_); };
        vttest::BankSpeedHold hold(k.bank * Amx::deg_to_rad, k.eas / 3.6);
        vttest::flyCircles(aircraft, flight, hold, 30.0, weather);
        double clat = 0.0, clon = 0.0;
        ASSERT_TRUE(vttest::turnCentre(aircraft, clat, clon));
        double const tlon = clon + k.offset * Tzx::meters_to_deg / std::cos(clat * Amx::deg_to_rad);
        VskThermal* thermal =
            flight.addThermal(clat, tlon, thermal_height, k.radius, k.strength, thermal_lifetime);
        ASSERT_NE(thermal, nullptr);
        double const life_start = thermal->lifeFraction();

        vttest::CircleRecord const r = vttest::flyCircles(aircraft, flight, hold, 120.0, weather);
        double const life_mid = 0.5 * (life_start + thermal->lifeFraction());

        // The hold flew the circle asked for; meeting the thermal's edge
        // tosses the speed by a few km/h.
        EXPECT_LT(r.max_bank_error, 2.0 * Amx::deg_to_rad);
        EXPECT_NEAR(r.mean_eas, k.eas / 3.6, 0.5 / 3.6);
        EXPECT_LT(r.max_eas_error, 5.0 / 3.6);
        double const bank = k.bank * Amx::deg_to_rad;
        double const circle = r.mean_tas * r.mean_tas / (Vsk::gravity_accel * std::tan(std::fabs(bank)));
        EXPECT_NEAR(r.radius, circle, 0.03 * circle);
        EXPECT_LT(r.max_radius_error, 5.0);

        // The air at the circle.
        double air = 0.0;
        if (k.offset == 0.0) {
            // The lift switched on under the circle jolts the speed hold and
            // shifts the circle a few metres; at a 90 m circle in a 300-450 m
            // thermal that changes the air met by well under the tolerance.
            EXPECT_LT(distance(r.centre_lat, r.centre_lon, clat, tlon), 10.0);
            // The foot stands on the ground at 0 m.
            double const column = k.radius * (1.0 + r.mean_alt / 5000.0);
            air = k.strength * VskThermal::evalProfile(life_mid, circle / column);
        }
        EXPECT_NEAR(r.mean_updraft, air, 0.03 + 0.02 * air);

        // The sink in the turn.
        double const n = 1.0 / std::cos(bank);
        double const v = k.eas / std::sqrt(n);
        double const straight_sea_level = -(c.polar_a_ * v * v + c.polar_b_ * v + c.polar_c_);
        double const sigma = flight.atmosphere().getDensity(r.mean_alt) / vttest::sea_level_density;
        double const turning = std::pow(n, 1.5) * straight_sea_level / std::sqrt(sigma);

        EXPECT_NEAR(r.climb, air - turning, 0.1 * turning)
            << "climbs " << r.climb << " m/s in air rising " << air << " m/s, turning sink " << turning;
        if (air < turning)
            EXPECT_LT(r.climb, 0.0);
        else
            EXPECT_GT(r.climb, 0.0);
    }
}

}  // namespace
