/*
 * Builds a VskAtmosphere over a fake ground and checks how the tile mean around a birth point sets
 * a thermal's top, and how the on-track search measures angles. The birth test swaps the ground's
 * tile before each createThermal. The search test places its thermals with addThermal and then
 * only queries.
 */
#include <cmath>
#include <cstdlib>

#include <gtest/gtest.h>

#include "Amx.h"
#include "FakeShapedTerrain.h"
#include "FakeSimulation.h"
#include "LocalGrid.h"
#include "TestSupport.h"
#include "TzxGeo.h"
#include "TzxSearchTriangle.h"
#include "VskAtmosphere.h"
#include "VskSituation.h"
#include "VskThermal.h"

namespace {

constexpr double lat0 = 45.0;
constexpr double lon0 = 6.0;

constexpr vttest::LocalGrid grid{lat0, lon0};

class MeanTile : public TzxQueryTile {
public:
    explicit MeanTile(float mean) : mean_(mean) {}
    AmxVector3d vertexNormal(int) const override { return AmxVector3d(0.0, 0.0, -1.0); }
    float meanElevation() const override { return mean_; }
    float mean_;
};

// Shaped ground whose answers lie in one tile of a given corner mean.
class TiledGround : public vttest::FakeShapedTerrain {
public:
    using FakeShapedTerrain::FakeShapedTerrain;
    // The base search runs first; tile_ is attached just to a hit, and a miss returns before
    // touching the tile.
    bool findTriangle(double lat, double lon, TzxSearchTriangle& tri) const override {
        if (!FakeShapedTerrain::findTriangle(lat, lon, tri)) return false;
        tri.tile_ = tile_;
        return true;
    }
    KbxRef<TzxQueryTile> tile_;
};

class VskThermalBirthTest : public ::testing::Test {
protected:
    VskThermalBirthTest() : ground_(lat0, lon0, 495.0) {
        srandom(4242);
        VskGeoBounds const bounds{grid.north(-60000.0), grid.east(-60000.0), grid.north(60000.0), grid.east(60000.0)};
        atm_ = std::make_unique<VskAtmosphere>(&ground_, bounds, nullptr);
        VskSituation stn;
        stn.max_num_thermals = 0;
        stn.max_num_sink = 0;
        stn.thermal_ceiling = 2100.0;
        stn.cumulus_base = 1800.0;
        atm_->initialize(stn);
    }
    ~VskThermalBirthTest() override { err_.text(); }

    vttest::FakeSimulation sim_;
    vttest::StderrCapture err_;
    // Declared before atm_, so it is destroyed after the atmosphere that was given its address.
    TiledGround ground_;
    std::unique_ptr<VskAtmosphere> atm_;
};

TEST_F(VskThermalBirthTest, HighGroundAroundRaisesTheTop) {
    struct Case {
        float mean;
        double height;
    };
    // Foot 500 m; the cloud base stays 1300 m above it.
    for (auto const& c : {Case{0.0f, 1600.0}, Case{1000.0f, 1800.0}, Case{-500.0f, 1500.0}}) {
        // The expected heights follow 1600 + 0.2 * mean: 1000 m adds 200 m, -500 m takes 100 m
        // away. The ground must carry the new tile before the birth.
        ground_.tile_ = new MeanTile(c.mean);
        VskThermal* t = atm_->createThermal(lat0, lon0);
        ASSERT_NE(t, nullptr);
        EXPECT_NEAR(t->foot().z, 500.0, 1e-9);
        EXPECT_NEAR(t->topAltitude() - t->foot().z, c.height, 1e-3) << c.mean;
        // The climb ends at the cloud base, 300 m below the top.
        EXPECT_NEAR(t->climb_top_, t->topAltitude() - 300.0, 1e-3);
    }
    EXPECT_EQ(sim_.logText().find("No tile found"), std::string::npos);
}

// Courses across north: a track of 2 degrees lies 4 degrees from 358.
TEST_F(VskThermalBirthTest, OnTrackSearchComparesCoursesAcrossNorth) {
    // All three thermals stand 5000 m away with the same height and strength, so the angle
    // decides.
    double const d = 5000.0;
    auto at = [&](double bearing) {
        return atm_->addThermal(grid.north(d * std::cos(bearing * Amx::deg_to_rad)),
                                grid.east(d * std::sin(bearing * Amx::deg_to_rad)), 500.0, 1000.0, 500.0, 4.0, 1.0,
                                3600.0, -1.0);
    };
    VskThermal* west_of_north = at(358.0);
    VskThermal* north_east = at(40.0);
    VskThermal* east_of_north = at(10.0);
    double dist = 0.0;
    struct Case {
        double track;
        VskThermal* expected;
    };
    // Track 2 is 4 degrees from 358, 8 from 10 and 38 from 40, so west_of_north wins; a plain
    // difference of 356 would lose it. At 5 degrees the gaps are 7 and 5, which turns the choice
    // to east_of_north.
    Case const cases[] = {{2.0, west_of_north}, {0.0, west_of_north}, {359.0, west_of_north}, {5.0, east_of_north}, {7.0, east_of_north},
                          {30.0, north_east}};
    for (auto const& c : cases) {
        VskThermal* got = atm_->findNextThermalOnTrack(lat0, lon0, 1200.0, dist, c.track, 30.0, nullptr, -9999.0, 9999.0);
                EXPECT_EQ(got, c.expected) << c.track;
    }
}

}  // namespace
