#include <cfloat>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Amx.h"
#include "FakeShapedTerrain.h"
#include "KbxCfgFile.h"
#include "FakeSimulation.h"
#include "TestSupport.h"
#include "TzxGeo.h"
#include "TzxSearchTriangle.h"
#include "VskAtmosphere.h"
#include "VskQuadTree.h"
#include "VskSituation.h"
#include "VskThermal.h"
#include "WeatherDoubles.h"

namespace {


// Bounds of the given extents (km) around a point.
VskGeoBounds around(double lat, double lon, double north_km, double east_km) {
    double const dlat = north_km * 500.0 * Tzx::meters_to_deg;
    double const dlon = east_km * 500.0 * Tzx::meters_to_deg / std::cos(lat * Amx::deg_to_rad);
    return VskGeoBounds{lat - dlat, lon - dlon, lat + dlat, lon + dlon};
}

TEST(VskAtmosphereWeatherTest, ConstructionSetsTheAreaFromTheTerrainLatitude) {
    vttest::FakeShapedTerrain ground(60.0, 10.0);
    VskAtmosphere atm(&ground, around(60.0, 10.0, 100.0, 100.0));
    EXPECT_NEAR(atm.area_lat_, 50000.0 * Tzx::meters_to_deg, 1e-12);
    EXPECT_NEAR(atm.area_lon_, atm.area_lat_ * 2.0, 1e-9);
    EXPECT_EQ(atm.quadTree(), nullptr);
    EXPECT_EQ(atm.fog_density_, 0.0);

    VskSituation stn;
    stn.thermal_area = 20.0;
    stn.max_num_thermals = 77;
    stn.max_num_sink = 33;
    stn.thermal_strength = 3.5;
    stn.turbulence_strength = 0.5;
    ASSERT_TRUE(atm.initialize(stn));
    EXPECT_NEAR(atm.area_lat_, 20000.0 * Tzx::meters_to_deg, 1e-12);
    EXPECT_NEAR(atm.area_lon_, atm.area_lat_ * 2.0, 1e-9);
    EXPECT_EQ(atm.max_thermals_, 77);
    EXPECT_EQ(atm.max_sinks_, 33);
    EXPECT_EQ(atm.thermal_strength_, 3.5);
    EXPECT_EQ(atm.turbulence_strength_, 0.5);
    ASSERT_NE(atm.quadTree(), nullptr);
}

TEST(VskAtmosphereWeatherTest, WeatherDrawsRepeatFromRunToRunWhileCirclingDirectionsVary) {
    srandom(7);
    long const first = random();
    srandom(7);
    VskAtmosphere atm(nullptr, VskGeoBounds{44, 5, 46, 7});
    int ups = 0;
    for (int i = 0; i < 200; ++i) ups += atm.drawCirclingDirection() > 0 ? 1 : 0;
    // Building the atmosphere and drawing directions leave random() alone.
    EXPECT_EQ(random(), first);
    EXPECT_GT(ups, 60);
    EXPECT_LT(ups, 140);
}

TEST(VskAtmosphereWeatherTest, QuadTreeLeavesSpanAtMostTenKilometres) {
    struct Case {
        double extent_km;
        short levels;
    };
    Case const cases[] = {{5.0, 0}, {10.0, 0}, {10.5, 1}, {25.0, 2}, {100.0, 4}};
    for (auto const& c : cases) {
        vttest::FakeSimulation sim;
        vttest::FakeShapedTerrain ground(45.0, 6.0);
        VskGeoBounds const b = around(45.0, 6.0, c.extent_km * 0.9999999, c.extent_km);
        VskAtmosphere atm(&ground, b);
        atm.initialize(VskSituation());
        ASSERT_NE(atm.quadTree(), nullptr);
        EXPECT_EQ(atm.quadTree()->levels(), c.levels) << c.extent_km;
        EXPECT_EQ(atm.quadTree()->min_lat_, b.south);
        EXPECT_EQ(atm.quadTree()->max_lon_, b.east);
        EXPECT_NE(sim.logText().find("Thermal quadtree levels = " + std::to_string(c.levels + 1) + ", sz = "),
                  std::string::npos)
            << sim.logText();
    }
}

TEST(VskAtmosphereWeatherTest, WindLayersPointWhereTheWindBlowsAndEndInAnOpenTopLayer) {
    vttest::FakeSimulation sim;
    VskAtmosphere atm(nullptr, VskGeoBounds{44, 5, 46, 7});
    VskSituation stn;
    stn.wind_layers.push_back({500.0, 270.0, 10.0});
    atm.initialize(stn);
    auto const& layers = atm.windLayers();
    ASSERT_EQ(layers.size(), 2u);
    for (auto const& l : layers) {
        EXPECT_NEAR(l.dir.x, 0.0, 1e-12);
        EXPECT_NEAR(l.dir.y, 1.0, 1e-12);
        EXPECT_EQ(l.dir.z, 0.0);
        EXPECT_EQ(l.strength, 10.0f);
    }
    EXPECT_EQ(layers[0].altitude, 500.0f);
    EXPECT_EQ(layers[1].altitude, FLT_MAX);
    EXPECT_NE(sim.logText().find("wind layer 1:"), std::string::npos);
    EXPECT_NE(sim.logText().find("str = 10"), std::string::npos);

    // Without layers the air is still at every altitude.
    VskAtmosphere calm(nullptr, VskGeoBounds{44, 5, 46, 7});
    calm.initialize(VskSituation());
    ASSERT_EQ(calm.windLayers().size(), 2u);
    AmxVector3d dir(7, 7, 7);
    double strength = -1.0;
    for (double alt : {-100.0, 0.0, 3000.0, 1e30}) {
        calm.getWindLayer(alt, dir, strength);
        EXPECT_EQ(strength, 0.0) << alt;
    }
}

TEST(VskAtmosphereWeatherTest, WeatherSettingsFromAConfigurationText) {
    vttest::TempDir dir;
    std::string const path = dir.write("weather.cfg",
                                       "# test weather\n"
                                       "visibility = 8000\n"
                                       "thermal_strength = 3.5\n"
                                       "thermal_radius = 350\n"
                                       "thermal_ceiling = 2600\n"
                                       "max_num_thermals = 120\n"
                                       "thermal_area = 10\n"
                                       "hang_altitude = 600\n"
                                       "turbulence_strength = 0.3\n"
                                       "cumulus_prob = 0.8\n"
                                       "wind_layer {\n"
                                       "  altitude = 800\n"
                                       "  direction = 90\n"
                                       "  strength = 6\n"
                                       "}\n"
                                       "wind_layer {\n"
                                       "  altitude = 2500\n"
                                       "  direction = 180\n"
                                       "  strength = 12\n"
                                       "}\n");
    VskAtmosphere atm(nullptr, VskGeoBounds{-1, 0, 1, 2});
    KbxCfgFile cfg(path);
    ASSERT_FALSE(cfg.fail());
    vttest::StderrCapture err;
    ASSERT_TRUE(atm.loadWeather(cfg));
    std::string const echo = err.text();
    EXPECT_EQ(atm.visibility_, 8000.0);
    EXPECT_NEAR(atm.fog_density_, std::sqrt(-std::log(0.01)) / 8000.0, 1e-15);
    EXPECT_EQ(atm.thermal_strength_, 3.5);
    EXPECT_EQ(atm.thermal_radius_, 350.0);
    EXPECT_EQ(atm.thermal_ceiling_, 2600.0);
    EXPECT_EQ(atm.max_thermals_, 120);
    EXPECT_NEAR(atm.area_lat_, 10000.0 * Tzx::meters_to_deg, 1e-12);
    EXPECT_EQ(atm.hang_altitude_, 600.0);
    EXPECT_EQ(atm.turbulence_strength_, 0.3);
    EXPECT_EQ(atm.cumulus_prob_, 0.8);
    auto const& l = atm.windLayers();
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(l[0].strength, 0.0f);
    EXPECT_EQ(l[0].dir, AmxVector3d(0, 0, 0));
    EXPECT_EQ(l[1].altitude, 800.0f);
    EXPECT_NEAR(l[1].dir.y, -1.0, 1e-12);  // from the east: blowing west
    EXPECT_EQ(l[2].strength, 12.0f);
    EXPECT_NEAR(l[2].dir.x, 1.0, 1e-12);
    EXPECT_EQ(l[3].altitude, FLT_MAX);
    EXPECT_EQ(l[3].strength, 12.0f);
    for (char const* text : {"thermal_radius = 350", "Hang wind altitude = 600", "wind layer 1: ", "  alt = 800",
                             "  str = 12", "Turbulence strength = 0.3"})
        EXPECT_NE(echo.find(text), std::string::npos) << text;

    // Read again from the start: the same layers, not twice as many.
    err.text();
    vttest::StderrCapture again;
    ASSERT_TRUE(atm.loadWeather(cfg));
    EXPECT_EQ(atm.windLayers().size(), 4u);

    std::string const bad = dir.write("bad.cfg", "wind_layer {\n  altitude = 800\n");
    KbxCfgFile open_block(bad);
    EXPECT_FALSE(atm.loadWeather(open_block));
    EXPECT_NE(again.text().find("missing end bracket for wind layer!"), std::string::npos);
}

TEST(VskAtmosphereWeatherTest, VisibilityGivesTheFogThatLeavesOnePercentOfTheLight) {
    VskAtmosphere atm;
    weathertest::RecordingFog fog;
    atm.setFogTarget(&fog);
    atm.setVisibility(50000.0);
    EXPECT_NEAR(atm.fog_density_, 4.292e-5, 1e-8);
    EXPECT_NEAR(std::exp(-std::pow(atm.fog_density_ * 50000.0, 2)), 0.01, 1e-12);
    ASSERT_EQ(fog.densities_.size(), 2u);
    EXPECT_EQ(fog.densities_.back(), atm.fog_density_);

    // No visibility at all is the densest fog, never a division by zero.
    for (double v : {0.0, -5.0, 0.2, double(NAN)}) {
        atm.setVisibility(v);
        EXPECT_TRUE(std::isfinite(atm.fog_density_)) << v;
        EXPECT_NEAR(atm.fog_density_, std::sqrt(-std::log(0.01)), 1e-12) << v;
    }

    VskSituation stn;
    stn.visibility = 20000.0;
    VskAtmosphere from_situation(nullptr, VskGeoBounds{44, 5, 46, 7});
    from_situation.initialize(stn);
    EXPECT_EQ(from_situation.visibility_, 20000.0);
    EXPECT_NEAR(from_situation.fog_density_, std::sqrt(-std::log(0.01)) / 20000.0, 1e-15);
}

TEST(VskAtmosphereWeatherTest, TheFrameUpdateRunsEachRefreshOnItsOwnTimer) {
    VskAtmosphere atm(nullptr, VskGeoBounds{44, 5, 46, 7});
    atm.initialize(VskSituation());
    std::int64_t const start = atm.clock().now();
    atm.update(3.0, 45.0, 6.0);
    EXPECT_EQ(atm.clock().now(), start + 3000);
    // Thermals (2.1234 s) and waves (1.698 s) refreshed, sink (5.05 s) not yet.
    EXPECT_EQ(atm.thermal_timer_, 0.0f);
    EXPECT_EQ(atm.wave_timer_, 0.0f);
    EXPECT_EQ(atm.sink_timer_, 3.0);
    atm.update(2.1, 45.0, 6.0);
    EXPECT_EQ(atm.sink_timer_, 0.0);
    EXPECT_FLOAT_EQ(atm.thermal_timer_, 2.1f);
    EXPECT_EQ(atm.clock().now(), start + 5100);
}

TEST(VskAtmosphereWeatherTest, TimeOfDayScalesByTheSunsElevation) {
    vttest::StderrCapture err;
    VskAtmosphere equator(nullptr, VskGeoBounds{-1, 0, 1, 2});
    equator.updateTimeOfDay(12.0, 80);
    EXPECT_EQ(equator.tod_scale_, 1.0);
    equator.updateTimeOfDay(6.0, 80);
    EXPECT_NEAR(equator.tod_scale_, 0.0, 0.05);
    equator.updateTimeOfDay(23.0, 80);
    EXPECT_LT(equator.tod_scale_, -0.5);

    VskAtmosphere alps(nullptr, VskGeoBounds{44, 5, 46, 7});
    alps.updateTimeOfDay(12.0, 6 * 30 + 21 - 30);
    EXPECT_EQ(alps.tod_scale_, 1.0);
    alps.updateTimeOfDay(9.0, 6 * 30 + 21 - 30);
    EXPECT_GT(alps.tod_scale_, 0.5);
    EXPECT_LT(alps.tod_scale_, 0.8);
    EXPECT_NE(err.text().find("tod_scale = "), std::string::npos);
}

TEST(VskAtmosphereWeatherTest, WhereTheSunNeverRisesThereIsNoThermalActivity) {
    vttest::StderrCapture err;
    // Polar night, and the day whose noon sun just reaches the horizon.
    for (double lat : {80.0, 89.0, -80.0}) {
        VskAtmosphere polar(nullptr, VskGeoBounds{lat - 0.5, 0, lat + 0.5, 1});
        int const day = lat > 0 ? 12 * 30 + 21 - 30 : 6 * 30 + 21 - 30;
        for (double hour : {0.0, 6.0, 12.0, 18.0}) {
            polar.updateTimeOfDay(hour, day);
            EXPECT_EQ(polar.tod_scale_, 0.0) << lat << " " << hour;
        }
    }
    // The latitude where the noon sun of day 1 stands on the horizon.
    double lo = 60.0, hi = 80.0;
    for (int i = 0; i < 200; ++i) {
        double const mid = 0.5 * (lo + hi);
        (VskAtmosphere::calcSolarElevation(12.0, 1, mid) > 0.0 ? lo : hi) = mid;
    }
    ASSERT_NEAR(VskAtmosphere::calcSolarElevation(12.0, 1, lo), 0.0, 1e-12);
    VskAtmosphere edge(nullptr, VskGeoBounds{lo, 0, lo, 1});
    for (double hour : {6.0, 12.0}) {
        edge.updateTimeOfDay(hour, 1);
        EXPECT_EQ(edge.tod_scale_, 0.0) << hour;
    }
    err.text();
}

// Rows of the independent table: date, UTC time, latitude, longitude, the
// sun's elevation then and at the transit of that local day (degrees).
struct SunRow {
    int year, month, day;
    double utc_hours, lat, lon, elevation, transit;
};

std::vector<SunRow> readSunTable() {
    std::vector<SunRow> rows;
    std::string dir = vttest::testDataDir();
    if (dir.empty()) dir = VT_TEST_DATA;
    std::ifstream in(dir + "/solar_reference.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        SunRow r;
        int hh = 0, mm = 0;
        char dash1, dash2, colon;
        std::istringstream ls(line);
        ls >> r.year >> dash1 >> r.month >> dash2 >> r.day >> hh >> colon >> mm >> r.lat >> r.lon >> r.elevation >>
            r.transit;
        if (!ls) continue;
        r.utc_hours = hh + mm / 60.0;
        rows.push_back(r);
    }
    return rows;
}

TEST(VskAtmosphereWeatherTest, SolarElevationAgreesWithAnEphemerisWithinTwoDegrees) {
    auto const rows = readSunTable();
    ASSERT_GE(rows.size(), 10u) << "solar_reference.txt missing or unreadable";
    vttest::StderrCapture err;
    for (auto const& r : rows) {
        // Local mean solar time and the day number of that local day.
        double hour = r.utc_hours + r.lon / 15.0;
        int day = r.month * 30 + r.day - 30;
        if (hour >= 24.0) {
            hour -= 24.0;
            ++day;
        } else if (hour < 0.0) {
            hour += 24.0;
            --day;
        }
        double const elev = VskAtmosphere::calcSolarElevation(hour, day, r.lat) / Amx::deg_to_rad;
        double const noon = VskAtmosphere::calcSolarElevation(12.0, day, r.lat) / Amx::deg_to_rad;
        EXPECT_NEAR(elev, r.elevation, 2.0) << r.month << "/" << r.day << " " << r.utc_hours << " " << r.lat;
        EXPECT_NEAR(noon, r.transit, 2.0) << r.month << "/" << r.day << " " << r.lat;

        VskAtmosphere atm(nullptr, VskGeoBounds{r.lat - 0.1, r.lon - 0.1, r.lat + 0.1, r.lon + 0.1});
        atm.updateTimeOfDay(hour, day);
        if (r.transit > 10.0) {
            double const want = r.elevation / r.transit;
            double const tolerance = (2.0 + std::fabs(want) * 2.0) / (r.transit - 2.0);
            EXPECT_NEAR(atm.tod_scale_, want, tolerance) << r.month << "/" << r.day << " " << r.lat;
        }
    }
    err.text();
}

TEST(VskAtmosphereWeatherTest, ResearchModeFixesTheAltitudeAndFilesOneThermal) {
    vttest::FakeSimulation sim;
    VskAtmosphere atm(nullptr, VskGeoBounds{44, 5, 46, 7});
    VskSituation stn;
    stn.research = true;
    stn.fixed_altitude_set = true;
    stn.fixed_altitude = 1500.0;
    stn.use_fixed_thermal = true;
    stn.thermal_latitude = 45.0;
    stn.thermal_longitude = 6.0;
    stn.thermal_height = 3000.0;
    stn.research_thermal_radius = 400.0;
    stn.thermal_max_lift = 3.0;
    ASSERT_TRUE(atm.initialize(stn));
    EXPECT_TRUE(atm.fixed_alt_);
    EXPECT_EQ(atm.getDensity(10000.0), atm.standardAtmosphere().getDensity(1500.0));
    ASSERT_EQ(atm.thermals().size(), 1u);
    VskThermal const& t = *atm.thermals().front();
    EXPECT_EQ(t.start_time_, 0);
    EXPECT_EQ(t.lifetime_, 1000000000);
    EXPECT_EQ(t.radius_, 400.0f);
    std::vector<VskSpatialItem*> items;
    TzxSearchTriangle tri(5.0f);
    atm.getItems(45.0, 6.0, 1000.0, tri, items);
    EXPECT_EQ(items.size(), 1u);
    EXPECT_NE(sim.logText().find("Atmosphere research mode **"), std::string::npos);
    EXPECT_NE(sim.logText().find("Adding a fixed thermal"), std::string::npos);
}

TEST(VskAtmosphereWeatherTest, ItemQueriesFindNothingBeforeInitialisation) {
    VskAtmosphere atm;
    std::vector<VskSpatialItem*> items;
    TzxSearchTriangle tri(5.0f);
    atm.getItems(45.0, 6.0, 1000.0, tri, items);
    EXPECT_TRUE(items.empty());
    EXPECT_EQ(atm.findWaves(45.0, 6.0, items), 0);
    EXPECT_EQ(atm.addThermal(45.0, 6.0, 500.0, 1000.0, 500.0, 3.0, 1.0, 600.0, -1.0), nullptr);
    EXPECT_EQ(atm.createSink(45.0, 6.0), nullptr);
    atm.update(10.0, 45.0, 6.0);
    EXPECT_TRUE(atm.thermals().empty());
}

TEST(VskAtmosphereWeatherTest, FindWavesReturnsOnlyWavesAndCountsTheList) {
    VskAtmosphere atm(nullptr, VskGeoBounds{44, 5, 46, 7});
    atm.initialize(VskSituation());
    weathertest::BoxAirmass thermal(3, 45.0, 6.0, 0.01, 2.0);
    weathertest::BoxWave wave(45.0, 6.0, 0.01, AmxVector3d(1, 0, 0), 1.0, 1.0, 0);
    atm.quadTree()->addItem(&thermal);
    atm.quadTree()->addItem(&wave);
    std::vector<VskSpatialItem*> list{&thermal};
    EXPECT_EQ(atm.findWaves(45.0, 6.0, list), 2);
    EXPECT_EQ(list.back(), &wave);
    std::vector<VskSpatialItem*> items;
    TzxSearchTriangle tri(5.0f);
    atm.getItems(45.0, 6.0, 0.0, tri, items);
    EXPECT_EQ(items.size(), 2u);
    atm.quadTree()->removeItem(&thermal);
    atm.quadTree()->removeItem(&wave);
}

}  // namespace
