#include <cmath>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "AllocationWatch.h"
#include "Amx.h"
#include "FakeSimulation.h"
#include "FakeTerrain.h"
#include "LocalGrid.h"
#include "ResearchAir.h"
#include "TestSupport.h"
#include "TzxGeo.h"
#include "TzxSearchTriangle.h"
#include "VskAtmosphere.h"
#include "VskResearchThermal.h"
#include "VskSituation.h"

namespace {

constexpr vttest::LocalGrid grid = weathertest::research_centre;
constexpr double lat0 = grid.lat0;
constexpr double lon0 = grid.lon0;

// A series of n samples whose value is its own time in seconds.
std::string rampSeries(int n) {
    std::ostringstream out;
    out << n << "\n";
    for (int i = 0; i < n; ++i) out << i * 0.001 << (i % 10 == 9 ? "\n" : " ");
    return out.str();
}

class VskResearchThermalTest : public weathertest::ResearchAirTest {};

TEST_F(VskResearchThermalTest, WithoutFilesLiftsLikeAPlainThermal) {
    KbxRef<VskResearchThermal> r = make();
    r->setDefaultThermalProfile();
    KbxRef<VskThermal> plain = new VskThermal(*atm_, lat0, lon0, 0.0, 3000.0f, 500.0f, 4.0f, 2.0f, 1000000.0f, 0.0f);
    for (double m : {0.0, 100.0, 250.0, 400.0, 499.0, 600.0})
        for (double alt : {-10.0, 50.0, 1000.0, 2950.0, 3100.0}) {
            EXPECT_DOUBLE_EQ(r->eval(lat0, grid.east(m), alt), plain->eval(lat0, grid.east(m), alt)) << m << " " << alt;
            EXPECT_EQ(r->evalTurbulence(lat0, grid.east(m), alt), 0.0);
        }
    EXPECT_GT(r->eval(lat0, lon0, 1000.0), 0.0);
}

TEST_F(VskResearchThermalTest, ProfileFileGivesItsLiftOverTheRadiusAllLifeLong) {
    KbxRef<VskResearchThermal> r = make();
    ASSERT_TRUE(r->readThermalProfile(dir_.write("flat.txt", "1\n0 1\n")));
    ASSERT_TRUE(r->readNoiseProfile(dir_.write("noise.txt", "2 0 1 1 1")));
    for (std::int64_t age_s : {600, 3600, 500000})
        for (double m : {0.0, 200.0, 450.0}) {
            atm_->setWeatherTime(age_s * 1000);
            EXPECT_NEAR(r->eval(lat0, grid.east(m), 1000.0), 4.0, 1e-9) << age_s << " " << m;
        }
    // A ramp across the radius; the height ramp still applies at the foot.
    ASSERT_TRUE(r->readThermalProfile(dir_.write("ramp.txt", "2 0 1\n1 0")));
    EXPECT_NEAR(r->eval(lat0, grid.east(250.0) , 1000.0), 4.0 * (1.0 - 250.0 / (500.0 * 1.2)), 0.02);
    EXPECT_NEAR(r->eval(lat0, lon0, 50.0), 2.0, 1e-9);
}

TEST_F(VskResearchThermalTest, SeriesRepeatsOverItsWholeSecondsAndAddsUnscaledNoise) {
    KbxRef<VskResearchThermal> r = make();
    r->setDefaultThermalProfile();
    ASSERT_TRUE(r->readThermalData(dir_.write("series.txt", rampSeries(3000))));
    ASSERT_EQ(r->thermal_data_.size(), 3000);
    struct Case {
        double t, value;
    };
    // 3000 samples repeat every 3 s; 3500 samples still every 3 s.
    for (auto const& c : {Case{7.25, 1.25}, Case{0.0, 0.0}, Case{2.9985, 2.9985}, Case{3.0, 0.0}, Case{100.5, 1.5}})
        EXPECT_NEAR(r->seriesValue(c.t), c.value, 1e-9) << c.t;
    ASSERT_TRUE(r->readThermalData(dir_.write("long.txt", rampSeries(3500))));
    EXPECT_NEAR(r->seriesValue(3.25), 0.25, 1e-9);
    // Shorter than a second: wraps on its own length.
    ASSERT_TRUE(r->readThermalData(dir_.write("short.txt", rampSeries(500))));
    for (auto const& c : {Case{7.25, 0.25}, Case{0.6, 0.1}, Case{1000.0, 0.0}})
        EXPECT_NEAR(r->seriesValue(c.t), c.value, 1e-9) << c.t;
    ASSERT_TRUE(r->readThermalData(dir_.write("one.txt", "1 0.7")));
    EXPECT_NEAR(r->seriesValue(12.345), 0.7, 1e-12);

    // The noise rides on top of the lift, shaped only by the noise profile.
    ASSERT_TRUE(r->readThermalData(dir_.write("series.txt", rampSeries(3000))));
    ASSERT_TRUE(r->readNoiseProfile(dir_.write("noise.txt", "2 0 2 1 0")));
    atm_->setWeatherTime(7250);
    KbxRef<VskThermal> plain = new VskThermal(*atm_, lat0, lon0, 0.0, 3000.0f, 500.0f, 4.0f, 2.0f, 1000000.0f, 0.0f);
    double const lift = plain->eval(lat0, lon0, 1000.0);
    EXPECT_NEAR(r->eval(lat0, lon0, 1000.0), lift + 2.0 * 1.25, 1e-6);
    // No noise outside the column.
    EXPECT_EQ(r->eval(lat0, grid.east(700.0), 1000.0), 0.0);
}

TEST_F(VskResearchThermalTest, RefusesFilesThatDoNotHoldWhatTheyAnnounce) {
    KbxRef<VskResearchThermal> r = make();
    ASSERT_TRUE(r->readThermalProfile(dir_.write("good.txt", "2 0 1 1 0.5")));
    ASSERT_TRUE(r->readNoiseProfile(dir_.write("goodn.txt", "2 0 1 1 0.5")));
    ASSERT_TRUE(r->readThermalData(dir_.write("goodd.txt", "3 1 2 3")));
    char const* const bad[] = {"", "abc", "-2 0 1", "3 0 1 1 0.5", "2 0 1 x 0.5", "1000000000000 0 1", "2 0 1 1 nan"};
    char const* const bad_series[] = {"", "x", "-1 5", "4 1 2 3", "1000000000000 1 2 3", "3 1 inf 3"};
    int k = 0;
    // A count of a trillion in a few bytes costs no more than they hold.
    auto cheap = [](auto&& read) {
        vttest::AllocationWatch watch;
        bool const ok = read();
        if (vttest::AllocationWatch::available()) {
            EXPECT_LE(watch.total(), 1u << 20);
        }
        return ok;
    };
    for (char const* text : bad) {
        std::string const path = dir_.write("bad" + std::to_string(k++) + ".txt", text);
        EXPECT_FALSE(cheap([&] { return r->readThermalProfile(path); })) << text;
        EXPECT_FALSE(cheap([&] { return r->readNoiseProfile(path); })) << text;
    }
    for (char const* text : bad_series) {
        std::string const path = dir_.write("bad" + std::to_string(k++) + ".txt", text);
        EXPECT_FALSE(cheap([&] { return r->readThermalData(path); })) << text;
    }
    // The tables read before stay.
    EXPECT_EQ(r->profile_.size(), 2);
    EXPECT_EQ(r->noise_profile_.size(), 2);
    EXPECT_EQ(r->thermal_data_.size(), 3);
    EXPECT_NE(sim_.logText().find("fewer points than announced"), std::string::npos);

    vttest::StderrCapture err;
    std::string const missing = dir_.file("missing.txt");
    EXPECT_FALSE(r->readThermalProfile(missing));
    EXPECT_FALSE(r->readNoiseProfile(missing));
    EXPECT_FALSE(r->readThermalData(missing));
    std::string const text = err.text();
    for (char const* who : {"readThermalProfile", "readNoiseProfile", "readThermalData"})
        EXPECT_NE(text.find(std::string("VskResearchThermal::") + who + ": Failed to open the file " + missing +
                            " for reading"),
                  std::string::npos)
            << who;
}

TEST_F(VskResearchThermalTest, SituationFilesTheFixedThermalOrFailsTheSetUp) {
    VskSituation stn;
    stn.max_num_thermals = 0;
    stn.max_num_sink = 0;
    stn.research = true;
    stn.use_fixed_thermal = true;
    stn.thermal_latitude = lat0;
    stn.thermal_longitude = lon0;
    stn.thermal_max_lift = 3.0;
    stn.thermal_data = dir_.write("series.txt", rampSeries(2000));
    stn.thermal_profile = dir_.write("flat.txt", "1 0 1");
    stn.noise_profile = dir_.write("noise.txt", "1 0 0.5");
    ASSERT_TRUE(atm_->initialize(stn));
    ASSERT_EQ(atm_->thermals().size(), 1u);
    auto* r = dynamic_cast<VskResearchThermal*>(atm_->thermals().front().get());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->thermal_data_.size(), 2000);
    atm_->setWeatherTime(600500);
    TzxSearchTriangle tri(5.0f);
    ground_.findTriangle(lat0, lon0, tri);
    EXPECT_NEAR(atm_->getWinds(lat0, lon0, 1000.0, tri).z, -(3.0 + 0.5 * 0.5), 1e-6);

    for (std::string VskSituation::*file : {&VskSituation::thermal_data, &VskSituation::thermal_profile,
                                            &VskSituation::noise_profile}) {
        VskSituation broken = stn;
        broken.*file = dir_.file("missing.txt");
        EXPECT_FALSE(atm_->initialize(broken));
    }
    // Without a profile file the noise file is not needed.
    stn.thermal_profile.clear();
    stn.noise_profile = dir_.file("missing.txt");
    EXPECT_TRUE(atm_->initialize(stn));
}

}  // namespace
