// The weather over a streamed builder scenery: the wind follows the real
// slopes near the ground, and in a strong wind across the ridges the lee-wave
// finders, searching on their threads through the terrain group while the
// frames go on, find the waves behind the crests.

#include <cmath>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "Amx.h"
#include "BuiltScenery.h"
#include "TzxDemoField.h"
#include "FakeSimulation.h"
#include "KbxMutex.h"
#include "KbxThread.h"
#include "TzxGeo.h"
#include "TzxSearchTriangle.h"
#include "VskAtmosphere.h"
#include "VskSituation.h"
#include "VskWaveGen.h"

namespace {

// Ridges running east and west, one every 6 km, 1200 m from valley to crest;
// a valley along latitude 45 N, crests 3 and 9 km north of it.
class ParallelRidges : public TzxLocalField {
public:
    ParallelRidges() : TzxLocalField(45.0, 6.0) {}
    double height(double lat, double) const override {
        return 600.0 - 600.0 * std::cos(Amx::twopi * north(lat) / 6000.0);
    }
    // Ground slope northward (m per m).
    double slope(double lat) const { return 600.0 * Amx::twopi / 6000.0 * std::sin(Amx::twopi * north(lat) / 6000.0); }
    std::string describe() const override { return "parallel ridges"; }
};

// Wind from the given direction (degrees) at every altitude, of the given
// strength; no thermals or sink; thermal ceiling 500 m.
VskSituation windFrom(double from, double strength) {
    VskSituation stn;
    stn.max_num_thermals = 0;
    stn.max_num_sink = 0;
    stn.thermal_ceiling = 500.0;
    stn.wind_layers.push_back({0.0, from, strength});
    return stn;
}

class WeatherOverTerrain : public ::testing::Test {
protected:
    void open(TzxHeightField const& field, TzxBuildParams const& p, VskSituation const& weather) {
        ASSERT_TRUE(scenery_.open(field, p));
        atm_ = std::make_unique<VskAtmosphere>(scenery_.group_.get(), VskGeoBounds{40.0, 0.0, 50.0, 10.0}, nullptr);
        atm_->setTerrainMutex(&terrain_mutex_);
        atm_->initialize(weather);
    }
    void TearDown() override {
        atm_.reset();
        err_.text();
    }

    // The first frame at the point starts the finders of the wave cells
    // around it; the frames go on meanwhile, as the main thread takes over
    // streamed tiles and asks the ground and the air under the terrain
    // mutex. False when a finder is not done after many frames.
    bool findWaves(double lat, double lon) {
        {
            std::lock_guard<KbxMutex> lock(terrain_mutex_);
            atm_->update(0.05, lat, lon);
        }
        TzxSearchTriangle tri(5.0f);
        for (int i = 0; i < 30000; ++i) {
            {
                std::lock_guard<KbxMutex> lock(terrain_mutex_);
                scenery_.frameUpdate();
                scenery_.group_->findTriangle(lat, lon, tri);
                atm_->getWinds(lat, lon, 2000.0, tri);
            }
            bool done = true;
            for (auto const& g : atm_->waveGens()) done = done && g->isDone();
            if (done) return true;
            KbxThread::usleep(1000);
        }
        return false;
    }

    vttest::FakeSimulation sim_;
    vttest::StderrCapture err_;
    KbxMutex terrain_mutex_;
    integration::BuiltScenery scenery_;
    std::unique_ptr<VskAtmosphere> atm_;
};

class TerrainWeatherTest : public WeatherOverTerrain {
protected:
    // The four wave cells around 45 N 6 E (44.875 .. 45.125 N, 5.8125 ..
    // 6.1875 E) and a margin: 16 x 16 cells of about 2.2 x 2 km, in 15 m/s
    // from the south.
    void SetUp() override { open(ridges_, integration::gridParams(44.86, 5.8, 0.02, 0.025, 5, 4), windFrom(180.0, 15.0)); }

    ParallelRidges ridges_;
};

TEST_F(TerrainWeatherTest, WindFollowsTheSlopesUpwindAndDownLee) {
    struct Case {
        char const* where;
        double north;  // m from the valley at 45 N
    } const cases[] = {
        {"southern flank, facing the wind", 1500.0},
        {"northern flank, in the lee", 4500.0},
        {"low on the southern flank", 6700.0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.where);
        double const lat = 45.0 + c.north * Tzx::meters_to_deg, lon = 6.05;
        TzxSearchTriangle tri(1.0f);
        double const ground = scenery_.group_->calcElevationGuaranteed(lat, lon, tri);
        ASSERT_NE(ground, TzxGroundQuery::no_data);
        EXPECT_NEAR(ground, ridges_.height(lat, lon), 3.0);
        // 100 m up the wind has all of its 15 m/s, along the ground.
        double const h = 100.0, k = 1.0 - (h / 1000.0) * (h / 1000.0);
        AmxVector3d const w = atm_->getWinds(lat, lon, ground + h, tri);
        double const climb = k * 15.0 * std::sin(std::atan(ridges_.slope(lat)));
        EXPECT_NEAR(-w.z, climb, 0.1 * std::fabs(climb) + 0.2);
        EXPECT_GT(w.x, 0.0);
        // High above the ground the layer wind alone.
        AmxVector3d const high = atm_->getWinds(lat, lon, ground + 1500.0, tri);
        EXPECT_NEAR(high.z, 0.0, 1e-9);
        EXPECT_NEAR(high.x, 15.0, 1e-6);
    }
}

TEST_F(TerrainWeatherTest, WaveFindersFindTheWavesBehindTheCrests) {
    // Near the corner of four wave cells: a finder thread for each.
    double const lat = 45.01, lon = 6.01;
    ASSERT_TRUE(findWaves(lat, lon));
    ASSERT_EQ(atm_->waveGens().size(), 4u);
    TzxSearchTriangle tri(5.0f);
    std::set<int> cells_with_waves;
    for (auto const& g : atm_->waveGens()) {
        SCOPED_TRACE(testing::Message() << "cell " << g->north_index_ << ", " << g->east_index_);
        EXPECT_NEAR(g->heading_, 0.0, 1e-6);
        int on_crest = 0;
        for (auto const& w : g->waves_) {
            EXPECT_NEAR(w->wavelength_, 6000.0, 1e-6);  // (0.6 x 15 - 3) km
            EXPECT_LE(w->base_, 1200.0 + 25.0);
            // On a crest: 1200 m up, 3 km (mod 6 km) north of the valley. A
            // trace that starts on a lee slope takes its start for a crest.
            double const north = (w->lat0_ - 45.0) / Tzx::meters_to_deg;
            on_crest += std::fabs(w->base_ - 1200.0) < 25.0 && std::fabs(std::remainder(north - 3000.0, 6000.0)) < 250.0;
        }
        EXPECT_GE(on_crest, 10);
        if (on_crest > 0) cells_with_waves.insert(g->north_index_ * 10000 + g->east_index_);
    }
    EXPECT_EQ(cells_with_waves.size(), 4u);

    // Handed to the air: it rises and sinks along the band behind a crest.
    {
        std::lock_guard<KbxMutex> lock(terrain_mutex_);
        atm_->updateWaves(lat, lon);
    }
    VskWave const* wave = atm_->waveGens().front()->waves_.front().get();
    double strongest = 0.0;
    for (double x = 500.0; x < 9000.0; x += 250.0) {
        double const la = wave->lat0_ + x * Tzx::meters_to_deg;
        std::lock_guard<KbxMutex> lock(terrain_mutex_);
        scenery_.group_->findTriangle(la, wave->lon0_, tri);
        strongest = std::max(strongest, std::fabs(atm_->getWinds(la, wave->lon0_, wave->base_ + 2000.0, tri).z));
    }
    EXPECT_GT(strongest, 2.0);
    EXPECT_GT(TzxTerrain::memsize_, 0) << "the searches streamed tile data in";
}

}  // namespace

// The demo landscape's main ridge, 12 km north of the airfield, in 20 m/s
// straight across it from the north: the finder of its wave cell (44.25 ..
// 44.375 N, 5.8125 .. 6 E) finds waves on the crest, whose lee drops a
// kilometre into the valley.
TEST_F(WeatherOverTerrain, WavesStandBehindTheDemoRidgeInStrongCrossWind) {
    double const lat_c = 44.2, lon_c = 5.9;
    TzxDemoField const demo(lat_c, lon_c, 1);
    open(demo, integration::gridParams(44.24, 5.8, 0.01, 0.0125, 5, 4), windFrom(0.0, 20.0));
    ASSERT_TRUE(findWaves(44.3125, 5.90625));
    ASSERT_EQ(atm_->waveGens().size(), 1u);
    VskWaveGen const& gen = *atm_->waveGens().front();
    EXPECT_NEAR(gen.heading_, 180.0, 1e-6);
    ASSERT_GE(gen.waves_.size(), 5u);
    for (auto const& w : gen.waves_) {
        EXPECT_NEAR(w->wavelength_, 9000.0, 1e-6);  // (0.6 x 20 - 3) km
        // On the crest line, which bends 1.5 km either way along the ridge.
        double const north = (w->lat0_ - lat_c) / Tzx::meters_to_deg;
        double const east = (w->lon0_ - lon_c) / Tzx::meters_to_deg * std::cos(lat_c * Amx::deg_to_rad);
        EXPECT_NEAR(north, 12000.0 + 1500.0 * std::sin(east / 9000.0), 1000.0) << east;
        EXPECT_NEAR(w->base_, demo.height(w->lat0_, w->lon0_), 25.0);
        EXPECT_GT(w->base_, 1400.0);
    }
}
