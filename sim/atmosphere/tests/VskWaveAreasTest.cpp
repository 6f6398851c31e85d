#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Amx.h"
#include "FakeSimulation.h"
#include "KbxCfgFile.h"
#include "KbxMutex.h"
#include "KbxThread.h"
#include "TestSupport.h"
#include "TzxGeo.h"
#include "TzxSearchTriangle.h"
#include "VskAtmosphere.h"
#include "VskSituation.h"
#include "VskWaveGen.h"
#include "WaveGround.h"

namespace {

// Middle of cell (1080, 992): 45.0 .. 45.125 N, 6.0 .. 6.1875 E.
constexpr double mid_lat = 45.0625;
constexpr double mid_lon = 6.09375;

// The wave cells age on a clock the test sets.
class ClockedAtmosphere : public VskAtmosphere {
public:
    using VskAtmosphere::VskAtmosphere;
    double now_ = 1.0e9;
    int failing_starts_ = 0;  // so many finder threads refuse to start

protected:
    double wallSeconds() const override { return now_; }
    bool startWaveFinder(VskWaveGen& gen) override {
        if (failing_starts_ > 0) {
            --failing_starts_;
            return false;
        }
        return VskAtmosphere::startWaveFinder(gen);
    }
};

class VskWaveAreasTest : public ::testing::Test {
protected:
    VskWaveAreasTest() : ground_(45.0, 6.0, 0.0) {
        ground_.profile_ = weathertest::ridges(600.0, 1200.0, 6000.0);
        atm_ = std::make_unique<ClockedAtmosphere>(&ground_, VskGeoBounds{40.0, 0.0, 65.0, 12.0}, nullptr);
        atm_->setTerrainMutex(&terrain_mutex_);
        setWind(15.0);
    }
    ~VskWaveAreasTest() override {
        atm_.reset();
        err_.text();
    }

    // Wind from the south at every altitude; thermal ceiling 500 m.
    void setWind(double strength) { atm_->initialize(weathertest::waveOnlySituation(0.0, strength)); }

    std::set<std::pair<int, int>> cells() const {
        std::set<std::pair<int, int>> out;
        for (auto const& g : atm_->waveGens()) out.insert({g->north_index_, g->east_index_});
        return out;
    }

    // Waits for every finder while the main thread keeps using the ground
    // and the air as a frame would, under the terrain mutex.
    bool waitForFinders() {
        TzxSearchTriangle tri(5.0f);
        for (int i = 0; i < 20000; ++i) {
            bool all = true;
            for (auto const& g : atm_->waveGens()) all = all && g->isDone();
            if (all) return true;
            {
                std::lock_guard<KbxMutex> lock(terrain_mutex_);
                ground_.findTriangle(mid_lat, mid_lon, tri);
                atm_->getWinds(mid_lat, mid_lon, 2000.0, tri);
            }
            KbxThread::usleep(1000);
        }
        return false;
    }

    vttest::FakeSimulation sim_;
    vttest::StderrCapture err_;
    KbxMutex terrain_mutex_;
    weathertest::WaveGround ground_;
    std::unique_ptr<ClockedAtmosphere> atm_;
};

TEST_F(VskWaveAreasTest, CellsNearTheAircraftGetOneFinderEachInStrongWindOnly) {
    setWind(7.9);
    atm_->updateWaves(mid_lat, mid_lon);
    EXPECT_TRUE(atm_->waveGens().empty());

    setWind(8.0);
    struct Case {
        double lat;
        std::set<std::pair<int, int>> cells;
    };
    // Column 992 only: the aircraft stays in the middle of its column.
    Case const cases[] = {
        {mid_lat, {{1080, 992}}},
        {60.05, {{1200, 992}}},
        {60.0, {{1199, 992}, {1200, 992}}},
    };
    for (auto const& c : cases) {
        setWind(8.0);  // a fresh sky
        atm_->updateWaves(c.lat, mid_lon);
        EXPECT_EQ(cells(), c.cells) << c.lat;
        for (auto const& g : atm_->waveGens()) EXPECT_EQ(g->last_use_, 1000000000u);
    }
    // The same cell's finder again, not a second one.
    VskWaveGen* g = atm_->findCreateWaveArea(1200, 992);
    EXPECT_EQ(atm_->findCreateWaveArea(1200, 992), g);
    EXPECT_EQ(atm_->waveGens().size(), 2u);
    // Near a corner: four cells.
    setWind(8.0);
    atm_->updateWaves(45.0 + 0.01, 6.0 + 0.01);
    EXPECT_EQ(cells().size(), 4u);
    EXPECT_NE(sim_.logText().find("Starting new wave generator (1079, 991)"), std::string::npos);
}

TEST_F(VskWaveAreasTest, FinishedWavesJoinTheAirAndLeaveWithTheirCell) {
    // The first frame looks for waves.
    atm_->update(0.05, mid_lat, mid_lon);
    ASSERT_EQ(cells(), (std::set<std::pair<int, int>>{{1080, 992}}));
    VskWaveGen* gen = atm_->waveGens().front().get();
    EXPECT_NEAR(gen->heading_, 0.0, 1e-9);
    ASSERT_TRUE(waitForFinders());
    EXPECT_FALSE(ground_.overlapped_.load());
    ASSERT_EQ(gen->waves_.size(), 28u);
    // (A quick finder may already have been taken over by the first update.)

    atm_->updateWaves(mid_lat, mid_lon);
    EXPECT_TRUE(gen->handed_over_);
    EXPECT_NE(sim_.logText().find(" - got 28 waves"), std::string::npos);
    VskWave* wave = gen->waves_[10].get();
    EXPECT_EQ(wave->layers_.size(), 5u);
    std::vector<VskSpatialItem*> found;
    EXPECT_GE(atm_->findWaves(wave->lat0_, wave->lon0_, found), 1);
    EXPECT_NE(std::find(found.begin(), found.end(), wave), found.end());
    // The air now rises and sinks along the band.
    TzxSearchTriangle tri(5.0f);
    double strongest = 0.0;
    for (double x = 500.0; x < 9000.0; x += 250.0) {
        double const lat = wave->lat0_ + x * Tzx::meters_to_deg;
        ground_.findTriangle(lat, wave->lon0_, tri);
        strongest = std::max(strongest, std::fabs(atm_->getWinds(lat, wave->lon0_, wave->base_ + 2000.0, tri).z));
    }
    EXPECT_GT(strongest, 2.0);

    // Away from the cell: kept for 15 minutes after its last use, then
    // dropped, and its waves with it.
    double const wave_lat = wave->lat0_, wave_lon = wave->lon0_;
    double const far_lat = mid_lat + 1.0;
    atm_->now_ += 899.0;
    atm_->updateWaves(far_lat, mid_lon);
    EXPECT_EQ(cells().count({1080, 992}), 1u);
    atm_->now_ += 2.0;
    atm_->updateWaves(far_lat, mid_lon);
    EXPECT_EQ(cells().count({1080, 992}), 0u);
    EXPECT_NE(sim_.logText().find(" - deleting 28 waves"), std::string::npos);
    found.clear();
    EXPECT_EQ(atm_->findWaves(wave_lat, wave_lon, found), 0);
}

TEST_F(VskWaveAreasTest, WeakWindNeitherAdoptsNorDrops) {
    // Started, not yet taken over.
    VskWaveGen* gen = atm_->findCreateWaveArea(1080, 992);
    ASSERT_TRUE(waitForFinders());
    // The layers change only once no finder is searching.
    vttest::TempDir dir;
    KbxCfgFile weak(dir.write("weak.cfg", "wind_layer {\n altitude = 0\n direction = 180\n strength = 7.9\n}\n"));
    ASSERT_TRUE(atm_->loadWeather(weak));
    atm_->now_ += 5000.0;
    atm_->updateWaves(mid_lat + 1.0, mid_lon);
    EXPECT_FALSE(gen->handed_over_);
    ASSERT_EQ(atm_->waveGens().size(), 1u);
    KbxCfgFile strong(dir.write("strong.cfg", "wind_layer {\n altitude = 0\n direction = 180\n strength = 9\n}\n"));
    ASSERT_TRUE(atm_->loadWeather(strong));
    atm_->updateWaves(mid_lat, mid_lon);
    EXPECT_TRUE(gen->handed_over_);
}

TEST_F(VskWaveAreasTest, NoFinderOutlivesTheAtmosphere) {
    ground_.sleep_us_ = 2000;
    atm_->updateWaves(45.0 + 0.01, 6.0 + 0.01);
    ASSERT_EQ(atm_->waveGens().size(), 4u);
    KbxThread::usleep(20000);
    atm_.reset();
    int queries = 0;
    {
        std::lock_guard<KbxMutex> lock(terrain_mutex_);
        queries = ground_.queries_;
    }
    // Stopped long before four full searches (about 900 queries each).
    EXPECT_LT(queries, 400);
    KbxThread::usleep(20000);
    std::lock_guard<KbxMutex> lock(terrain_mutex_);
    EXPECT_EQ(ground_.queries_, queries);
}

}  // namespace

namespace {

// A finder whose thread never started was never done: its cell waited for
// waves for good and was never dropped, so it was never searched again.
TEST_F(VskWaveAreasTest, AFinderThatCannotStartIsDoneWithoutWavesAndItsCellIsSearchedAgain) {
    atm_->failing_starts_ = 1;
    atm_->updateWaves(mid_lat, mid_lon);
    ASSERT_EQ(cells(), (std::set<std::pair<int, int>>{{1080, 992}}));
    VskWaveGen* gen = atm_->waveGens().front().get();
    EXPECT_TRUE(gen->isDone());
    EXPECT_TRUE(gen->waves_.empty());
    EXPECT_NE(sim_.logText().find("Wave generator (1080, 992) could not start its thread"), std::string::npos);
    atm_->updateWaves(mid_lat, mid_lon);
    EXPECT_TRUE(gen->handed_over_);

    // Away for more than a quarter of an hour, the cell is dropped.
    atm_->now_ += 901.0;
    atm_->updateWaves(mid_lat + 1.0, mid_lon);
    EXPECT_EQ(cells().count({1080, 992}), 0u);

    // Back again, its search runs and finds the waves.
    atm_->updateWaves(mid_lat, mid_lon);
    ASSERT_EQ(cells().count({1080, 992}), 1u);
    ASSERT_TRUE(waitForFinders());
    for (auto const& g : atm_->waveGens()) {
        if (g->north_index_ == 1080 && g->east_index_ == 992) {
            EXPECT_EQ(g->waves_.size(), 28u);
        }
    }
}

}  // namespace
