// The demo sailplane glides hands off onto an upslope of a streamed builder
// scenery: its gear meets the real tiles, it lands without crashing or
// sinking in, and rolls out uphill on its main wheel.

#include <cmath>
#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "Amx.h"
#include "BuiltScenery.h"
#include "FakeFlightModule.h"
#include "FakeSimulation.h"
#include "KbxMutex.h"
#include "SteadyFlight.h"
#include "TzxGeo.h"
#include "TzxSearchTriangle.h"
#include "VskAircraft.h"
#include "VskAircraftControls.h"
#include "VskConstants.h"
#include "VskDataDir.h"
#include "gear/VskGear.h"
#include "gear/VskGearPart.h"

namespace {

std::string const demo_data_dir = VT_DEMO_DATA;

// Still air from the doubles, the ground from the terrain group.
class TerrainModule : public vttest::FakeFlightModule {
public:
    TerrainModule(vttest::FakeSimulation& sim, TzxGroundQuery const& ground) : FakeFlightModule(sim), ground_(ground) {}
    TzxGroundQuery const& terrain() const override { return ground_; }

private:
    TzxGroundQuery const& ground_;
};

struct TerrainLandingTest : ::testing::Test {
    TerrainLandingTest() : saved_data_dir(Vsk::data_dir) { Vsk::data_dir = demo_data_dir; }
    ~TerrainLandingTest() override { Vsk::data_dir = saved_data_dir; }

    std::string saved_data_dir;
    vttest::FakeSimulation sim;
    integration::BuiltScenery scenery;
    KbxMutex terrain_mutex;
};

TEST_F(TerrainLandingTest, DemoSailplaneLandsOnAnUpslope) {
    // Ground rising northward at 4 %, 8 x 8 cells of about 1.1 km.
    double const lat0 = 44.2, lon0 = 5.9, gradient = 0.04;
    TzxPlaneField const slope(lat0, lon0, 400.0, gradient, 0.0);
    ASSERT_TRUE(scenery.open(slope, integration::gridParams(lat0, lon0, 0.01, 0.01, 4, 4)));
    TzxTerrainGroup& group = *scenery.group_;
    TerrainModule module(sim, group);
    VskAircraft aircraft;
    ASSERT_TRUE(aircraft.initialize((demo_data_dir + "/aircraft/stdcirrus").c_str(), "aircraft.cfg", module))
        << sim.logText();
    aircraft.gear_.setRetracted(false);

    // As the simulator places an aircraft: the cells around it loaded, then
    // the height above the ground.
    double const lat = lat0 + 0.015, lon = lon0 + 0.04;
    ASSERT_NE(group.prefetchTile(lat, lon, 2), nullptr);
    double const ground = group.calcElevation(lat, lon, 0.0);
    ASSERT_NEAR(ground, slope.height(lat, lon), 1.0);
    double const gear = aircraft.gear_.gear_height_;
    ASSERT_GT(gear, 0.0);
    vttest::TrimPoint trim;
    ASSERT_TRUE(vttest::trimStraightFlight(aircraft, module, 90.0 / 3.6, ground + gear + 6.0, lat, lon, trim));

    double const dt = 1.0 / Vsk::eom_cycle;
    double lowest = 1e9;  // the reference point's least height above the gear's ground
    bool touched = false;
    TzxSearchTriangle below(0.0f);
    for (int i = 0; i < 50 * 40; ++i) {
        std::lock_guard<KbxMutex> lock(terrain_mutex);
        scenery.frameUpdate();
        aircraft.controls_->ailerons_ = std::fmax(-1.0, std::fmin(1.0, -2.0 * aircraft.roll_ - 0.5 * aircraft.omega_.x));
        aircraft.timeStep(dt, module);
        ASSERT_TRUE(aircraft.active_) << "crashed after " << i * dt << " s\n" << sim.logText();
        double const h = group.calcElevationGuaranteed(aircraft.lat_, aircraft.lon_, below);
        ASSERT_NE(h, TzxGroundQuery::no_data);
        lowest = std::fmin(lowest, aircraft.alt_ - h);
        touched = touched || aircraft.gear_.force_.length() > 0.0;
    }
    EXPECT_TRUE(touched);
    // Down on its wheel on the slope, slowed by the climb and the rolling,
    // never pressed into the ground further than its springs allow.
    double const h = group.calcElevation(aircraft.lat_, aircraft.lon_, 0.0);
    EXPECT_NEAR(h, slope.height(aircraft.lat_, aircraft.lon_), 1.0);
    EXPECT_GT(lowest, gear - 0.4);
    EXPECT_LT(aircraft.alt_ - h, gear + 1.0);
    for (VskGearPart const* p : aircraft.gear_.parts_) EXPECT_FALSE(p->broken_) << p->name_;
    EXPECT_GT(aircraft.gear_.parts_.front()->compression_, 0.0) << "main wheel";
    EXPECT_LT(aircraft.tas_, 10.0);
    EXPECT_GT(aircraft.lat_, lat);
}

}  // namespace
