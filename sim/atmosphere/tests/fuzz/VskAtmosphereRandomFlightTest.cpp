// Random points and random flights through strong-wind weather with
// thermals, sink and a lee wave: the winds and turbulence answered stay
// finite wherever the aircraft is or jumps to, and the quad tree keeps only
// the items the atmosphere owns. Fixed seeds.

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <random>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "FakeShapedTerrain.h"
#include "FakeSimulation.h"
#include "KbxMutex.h"
#include "LocalGrid.h"
#include "StrongWindAir.h"
#include "TestSupport.h"
#include "TzxSearchTriangle.h"
#include "VskAtmosphere.h"
#include "VskQuadTree.h"
#include "VskSink.h"
#include "VskThermal.h"
#include "VskWave.h"
#include "VskWaveGen.h"

namespace {

using weathertest::strongWindSituation;
using weathertest::VskAtmosphereFrameTest;

using namespace weathertest::strongwind;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(VskAtmosphereRobustnessTest, WindsAndTurbulenceStayFiniteAtAnyPoint) {
    vttest::FakeSimulation sim;
    vttest::StderrCapture err;
    srandom(4242);
    vttest::FakeShapedTerrain ground(lat0, lon0, 300.0);
    ground.setRidge(0.0, 800.0, 3000.0);
    VskAtmosphere atm(&ground, grid.square(60000.0));
    ASSERT_TRUE(atm.initialize(strongWindSituation()));
    atm.setWeatherTime(10 * 3600 * 1000);
    atm.initThermals(lat0, lon0);
    ASSERT_FALSE(atm.thermals().empty());
    ASSERT_FALSE(atm.sinks().empty());
    // A lee wave over the ridge's lee, with its rotors.
    KbxRef<VskWave> wave =
        new VskWave(&atm, lat0, grid.east(3000.0), 1100.0, 10000.0, 90.0, 6000.0, 400.0, 3, 4000.0, 0);
    atm.quadTree()->addItem(wave.get());

    std::mt19937 rng(vttest::fuzzSeed(20261216));
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    double const specials[] = {nan, inf, -inf, 1e300, -1e300, 0.0, 90.0, -90.0, 180.0, -180.0, 1e-300};
    auto pick = [&](double lo, double hi) {
        if (unit(rng) < 0.15) return specials[rng() % (sizeof specials / sizeof specials[0])];
        return lo + (hi - lo) * unit(rng);
    };
    int const points = vttest::fuzzRounds(4000);
    for (int i = 0; i < points; ++i) {
        double const lat = pick(grid.north(-12000.0), grid.north(12000.0));
        double const lon = pick(grid.east(-12000.0), grid.east(12000.0));
        double const alt = pick(-500.0, 12000.0);
        TzxSearchTriangle tri(5.0f);
        switch (rng() % 3) {
        case 0:
            // The ground under the point where there is some, else nearby.
            if (!ground.findTriangle(lat, lon, tri)) ground.findTriangle(lat0, lon0, tri);
            break;
        case 1:
            ground.findTriangle(lat0, grid.east(1500.0), tri);
            tri.height_ = pick(-500.0, 3000.0);
            break;
        default:
            break;  // a record that never had an answer
        }
        AmxVector3d const w = atm.getWinds(lat, lon, alt, tri);
        ASSERT_TRUE(w.isFinite()) << lat << " " << lon << " " << alt << " " << tri.height_;
        ASSERT_LE(w.length2(), 40000.0) << lat << " " << lon << " " << alt;
        double const t = atm.getTurbulence(lat, lon, alt, tri);
        ASSERT_TRUE(std::isfinite(t)) << lat << " " << lon << " " << alt << " " << tri.height_;
    }
    atm.quadTree()->removeItem(wave.get());
}

TEST_F(VskAtmosphereFrameTest, LongFlightsWithJumpsKeepTheTreeAndTheListsInStep) {
    std::mt19937 rng(vttest::fuzzSeed(9001));
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    double const dts[] = {0.02, 0.02, 0.02, 1.0, 30.0, 600.0, nan, -1.0, 0.0};
    double lat = lat0, lon = lon0;
    TzxSearchTriangle tri(5.0f);
    int const frames = vttest::fuzzRounds(3000);
    for (int frame = 0; frame < frames; ++frame) {
        double const dt = dts[rng() % (sizeof dts / sizeof dts[0])];
        double const r = unit(rng);
        if (r < 0.02) {
            lat = nan;
        } else if (r < 0.06 || !std::isfinite(lat) || !std::isfinite(lon)) {
            lat = grid.north(-50000.0 + 100000.0 * unit(rng));
            lon = grid.east(-50000.0 + 100000.0 * unit(rng));
        } else {
            lat += (unit(rng) - 0.5) * 0.002;
            lon += (unit(rng) - 0.5) * 0.003;
        }
        std::lock_guard<KbxMutex> lock(atm_->terrainMutex());
        atm_->update(dt, lat, lon);
        if (std::isfinite(lat) && std::isfinite(lon)) ground_.findTriangle(lat, lon, tri);
        double const alt = 300.0 + 3000.0 * unit(rng);
        AmxVector3d const w = atm_->getWinds(lat, lon, alt, tri);
        ASSERT_TRUE(w.isFinite()) << frame;
        ASSERT_TRUE(std::isfinite(atm_->getTurbulence(lat, lon, alt, tri))) << frame;
    }

    // Every item the tree answers is still owned by the atmosphere.
    std::set<VskSpatialItem const*> owned;
    for (auto const& t : atm_->thermals()) owned.insert(t.get());
    for (auto const& s : atm_->sinks()) owned.insert(s.get());
    for (auto const& g : atm_->waveGens())
        if (g->handed_over_)
            for (auto const& w : g->waves_) owned.insert(w.get());
    for (int k = 0; k < 2000; ++k) {
        std::vector<VskSpatialItem*> found;
        atm_->getItems(grid.north(-60000.0 + 120000.0 * unit(rng)), grid.east(-60000.0 + 120000.0 * unit(rng)), 0.0,
                       tri, found);
        for (auto const* item : found) ASSERT_EQ(owned.count(item), 1u) << k;
    }
    // And every thermal on the ground is filed where it stands.
    for (auto const& t : atm_->thermals()) {
        if (!atm_->bounds().contains(t->foot().x, t->foot().y)) continue;
        std::vector<VskSpatialItem*> found;
        atm_->getItems(t->foot().x, t->foot().y, 0.0, tri, found);
        EXPECT_NE(std::find(found.begin(), found.end(), t.get()), found.end());
    }
}

}  // namespace
