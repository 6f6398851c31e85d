// In still air the panels skip the wind lookup. The weather model's own
// atmosphere takes that short cut; a plain subclass of it never does (it
// might blow winds of its own), so the two fly side by side as the flight
// with and without it: they must agree to the bit in calm air, with a wind
// layer, and flying into a thermal.

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "Amx.h"
#include "FakeSimulation.h"
#include "FakeTerrain.h"
#include "SteadyFlight.h"
#include "VskAircraft.h"
#include "VskAircraftControls.h"
#include "VskAtmosphere.h"
#include "VskConstants.h"
#include "VskDataDir.h"
#include "VskFlightContext.h"
#include "VskOptions.h"
#include "VskSituation.h"
#include "VskThermal.h"
#include "aero/VskPmAeroPanel.h"

namespace {

std::string const demo_data_dir = std::string(VT_TEST_DATA) + "/../../../../data";

constexpr double lat0 = 47.0;
constexpr double lon0 = 8.0;

// Winds from the sums alone, through every lookup.
class LookingUpAir : public VskAtmosphere {
public:
    using VskAtmosphere::VskAtmosphere;
};

enum class Weather { calm, layer, thermal };

template <class Air>
class Flight : public VskFlightContext {
public:
    Flight(Weather w, double thermal_lon)
        : air_(&ground_, VskGeoBounds{lat0 - 0.5, lon0 - 0.7, lat0 + 0.5, lon0 + 0.7}) {
        VskSituation weather;
        weather.wind_layers.push_back({0.0, 0.0, 0.0});
        if (w == Weather::layer) weather.wind_layers.push_back({2000.0, 250.0, 8.0});
        weather.max_num_thermals = 0;
        weather.max_num_sink = 0;
        weather.terrainId.clear();
        air_.initialize(weather);
        air_.setWeatherTime(100000000);
        // Mature (a third of its life gone) and strong.
        if (w == Weather::thermal)
            thermal_ = air_.addThermal(lat0 + 0.002, thermal_lon, 0.0, 2000.0, 300.0, 5.0, 0.0, 9000.0, 97000.0);
    }

    VskAtmosphere const& atmosphere() const override { return air_; }
    TzxGroundQuery const& terrain() const override { return ground_; }
    VskOptions const& options() const override { return options_; }

    vttest::FakeTerrain ground_{0.0};
    Air air_;
    VskOptions options_;
    VskThermal* thermal_ = nullptr;
};

struct End {
    double lat, lon, alt, vn, ve, vd, p, q, r;
};

// The Standard Cirrus trimmed heading north at 1000 m, then 10 s with a
// little aileron.
template <class Air>
::testing::AssertionResult fly(Weather w, double thermal_lon, End& end) {
    Flight<Air> flight(w, thermal_lon);
    if (w == Weather::thermal && !flight.thermal_) return ::testing::AssertionFailure() << "no thermal";
    VskAircraft aircraft;
    std::string const dir = demo_data_dir + "/aircraft/stdcirrus";
    if (!aircraft.initialize(dir.c_str(), "aircraft.cfg", flight)) return ::testing::AssertionFailure() << "aircraft";
    vttest::TrimPoint trim;
    if (!vttest::trimStraightFlight(aircraft, flight, 90.0 / 3.6, 1000.0, lat0, lon0, trim))
        return ::testing::AssertionFailure() << "no trim";
    aircraft.controls_->ailerons_ = 0.05;
    for (int i = 0; i < 500; ++i) aircraft.timeStep(0.02, flight);
    end = End{aircraft.lat_,        aircraft.lon_,        aircraft.alt_,   aircraft.v_ned_[0], aircraft.v_ned_[1],
              aircraft.v_ned_[2], aircraft.omega_.x, aircraft.omega_.y, aircraft.omega_.z};
    return ::testing::AssertionSuccess();
}

void expectSame(End const& a, End const& b) {
    EXPECT_EQ(a.lat, b.lat);
    EXPECT_EQ(a.lon, b.lon);
    EXPECT_EQ(a.alt, b.alt);
    EXPECT_EQ(a.vn, b.vn);
    EXPECT_EQ(a.ve, b.ve);
    EXPECT_EQ(a.vd, b.vd);
    EXPECT_EQ(a.p, b.p);
    EXPECT_EQ(a.q, b.q);
    EXPECT_EQ(a.r, b.r);
}

struct CalmAir : ::testing::Test {
    CalmAir() : saved_data_dir(Vsk::data_dir) { Vsk::data_dir = demo_data_dir; }
    ~CalmAir() override { Vsk::data_dir = saved_data_dir; }

    std::string saved_data_dir;
    vttest::FakeSimulation sim;
};

TEST_F(CalmAir, SkippedLookupsFlyTheSameFlight) {
    // The thermal ahead to the right: calm air first, then its box.
    double const thermal_lon = lon0 + 0.003;
    End calm{};
    for (Weather w : {Weather::calm, Weather::layer, Weather::thermal}) {
        SCOPED_TRACE(static_cast<int>(w));
        End own{}, looked_up{};
        ASSERT_TRUE(fly<VskAtmosphere>(w, thermal_lon, own));
        ASSERT_TRUE(fly<LookingUpAir>(w, thermal_lon, looked_up));
        expectSame(own, looked_up);
        if (w == Weather::calm) calm = own;
        else EXPECT_NE(own.vd, calm.vd) << "the air moved nowhere";
    }
}

// The short cut is taken only where no weather item's box comes within the
// reach of the panels: a thermal whose box begins just inside the reach to
// the east (or north) stops it; far off it does not.
TEST_F(CalmAir, AWeatherItemWithinReachOfAPanelStopsTheShortCut) {
    double const reach = 7.5;  // m
    double const m_lat = Amx::rad_to_deg / Vsk::earth_radius;
    double const m_lon = m_lat / std::cos(lat0 * Amx::deg_to_rad);
    struct Case {
        double east, north;  // m from the aircraft to the thermal box's near edge
        bool calm;
    } const cases[] = {{reach - 0.5, -1e9, false}, {-1e9, reach - 0.5, false}, {10.0 * reach, -1e9, true},
                       {-1e9, 10.0 * reach, true}};
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.east << " m east, " << c.north << " m north");
        Flight<VskAtmosphere> flight(Weather::thermal, lon0 + 0.02);
        ASSERT_TRUE(flight.thermal_);
        VskThermal const& t = *flight.thermal_;
        // The aircraft west of the box or south of it, level with its middle.
        double const lat = c.north > -1e8 ? t.min_lat_ - c.north * m_lat : 0.5 * (t.min_lat_ + t.max_lat_);
        double const lon = c.east > -1e8 ? t.min_lon_ - c.east * m_lon : 0.5 * (t.min_lon_ + t.max_lon_);
        VskAircraft aircraft;
        aircraft.setPosition(lat, lon, 1000.0);
        aircraft.updateEarthToLocal(lat, lon);
        EXPECT_EQ(VskPmStepAir(aircraft, flight.air_, nullptr, reach).calm, c.calm);
    }
}

}  // namespace
