// The air answered at points and frames an aircraft should never be at or
// see: not-a-number and infinite positions, far-off coordinates, broken
// frame times. The flight dynamics integrate whatever comes back, so the
// answers must stay finite and the weather must not be harmed.

#include <atomic>
#include <cstdint>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "Amx.h"
#include "FakeSimulation.h"
#include "FakeTerrain.h"
#include "KbxCfgFile.h"
#include "KbxMutex.h"
#include "KbxThread.h"
#include "LocalGrid.h"
#include "StrongWindAir.h"
#include "TestSupport.h"
#include "TzxGeo.h"
#include "TzxSearchTriangle.h"
#include "VskAtmosphere.h"
#include "VskSink.h"
#include "VskSituation.h"
#include "VskThermal.h"
#include "VskWave.h"
#include "VskWaveGen.h"
#include "VskWeatherClock.h"
#include "WaveGround.h"

namespace {

using weathertest::VskAtmosphereFrameTest;

using namespace weathertest::strongwind;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST_F(VskAtmosphereFrameTest, AFrameTimeThatIsNotANumberDoesNotStopTheWeather) {
    // The frame holds the terrain mutex, as the finders it starts share the ground.
    auto frame = [&](double dt) {
        std::lock_guard<KbxMutex> lock(atm_->terrainMutex());
        atm_->update(dt, lat0, lon0);
    };
    for (double dt : {nan, inf, -inf}) {
        frame(dt);
        EXPECT_EQ(atm_->clock().now(), 10 * 3600 * 1000) << dt;
    }
    EXPECT_TRUE(atm_->thermals().empty());
    // The next ordinary frames run every refresh on its timer again.
    for (int i = 0; i < 3; ++i) frame(1.0);
    EXPECT_FALSE(atm_->thermals().empty());
    EXPECT_FALSE(atm_->waveGens().empty());
    EXPECT_EQ(atm_->clock().now(), 10 * 3600 * 1000 + 3000);
}

TEST_F(VskAtmosphereFrameTest, NoWeatherIsDrawnAroundAPositionThatIsNotANumber) {
    auto allFiled = [&] {
        for (auto const& s : atm_->sinks())
            if (!std::isfinite(s->lat_) || !std::isfinite(s->lon_)) return false;
        for (auto const& t : atm_->thermals())
            if (!std::isfinite(t->foot().x) || !std::isfinite(t->foot().y)) return false;
        return true;
    };
    atm_->initThermals(nan, lon0);
    EXPECT_TRUE(atm_->sinks().empty());
    EXPECT_TRUE(atm_->thermals().empty());

    // Sink areas that expire are renewed only around a real position.
    atm_->initThermals(lat0, lon0);
    ASSERT_FALSE(atm_->sinks().empty());
    atm_->setWeatherTime(12 * 3600 * 1000);
    atm_->updateSink(lat0, nan);
    atm_->updateThermals(nan, lon0);
    EXPECT_TRUE(allFiled());
    EXPECT_TRUE(atm_->sinks().empty());
    atm_->updateSink(lat0, lon0);
    atm_->updateThermals(lat0, lon0);
    EXPECT_TRUE(allFiled());
    EXPECT_FALSE(atm_->thermals().empty());
}

TEST_F(VskAtmosphereFrameTest, WaveCellsAreOnlyNamedForPositionsOnTheGlobe) {
    struct Case {
        double lat, lon;
    };
    Case const cases[] = {{1e9, lon0}, {-1e12, lon0}, {lat0, 1e15}, {91.0, lon0}, {lat0, -400.0}, {nan, lon0},
                          {lat0, inf}};
    for (auto const& c : cases) {
        atm_->updateWaves(c.lat, c.lon);
        EXPECT_TRUE(atm_->waveGens().empty()) << c.lat << " " << c.lon;
    }
    atm_->updateWaves(lat0 + 0.06, lon0 + 0.09);
    ASSERT_EQ(atm_->waveGens().size(), 1u);
    EXPECT_EQ(atm_->waveGens().front()->north_index_, 1080);
    EXPECT_EQ(atm_->waveGens().front()->east_index_, 992);
    // At the pole only the last row of cells, none beyond it.
    for (double lat : {90.0, 89.99}) {
        atm_->stopWaveFinders();
        atm_->updateWaves(lat, lon0 + 0.09);
        ASSERT_EQ(atm_->waveGens().size(), 1u) << lat;
        EXPECT_EQ(atm_->waveGens().front()->north_index_, 1439) << lat;
        EXPECT_LE(atm_->waveGens().front()->northLimit(), 90.0) << lat;
    }
}

TEST(VskAtmosphereRobustnessTest, AnOverflowingTurbulenceSettingGivesNoTurbulence) {
    vttest::FakeSimulation sim;
    vttest::StderrCapture err;
    vttest::TempDir dir;
    vttest::FakeTerrain ground(0.0);
    VskAtmosphere atm(&ground, VskGeoBounds{44.0, 5.0, 46.0, 7.0});
    // The number overflows to infinity when it is read.
    KbxCfgFile cfg(dir.write("weather.cfg", "turbulence_strength = 1e999\n"
                                            "wind_layer {\n  altitude = 0\n  strength = 10\n}\n"
                                            "wind_layer {\n  altitude = 100\n  strength = 20\n}\n"));
    ASSERT_FALSE(cfg.fail());
    ASSERT_TRUE(atm.loadWeather(cfg));
    ASSERT_TRUE(std::isinf(atm.turbulence_strength_));
    TzxSearchTriangle tri(5.0f);
    ASSERT_TRUE(ground.findTriangle(lat0, lon0, tri));
    // Calm above the layers (0 times infinity) and shear within them.
    for (double alt : {5000.0, 50.0}) EXPECT_EQ(atm.getTurbulence(lat0, lon0, alt, tri), 0.0) << alt;
}

TEST(VskAtmosphereRobustnessTest, ABandFromAnAbsurdWindDrawsABoundedPicture) {
    vttest::FakeSimulation sim;
    vttest::StderrCapture err;
    VskAtmosphere atm;
    // Wind layers of a broken weather file give wavelengths of 1e7 m or more.
    for (double lambda : {1e7, 6e8, 1e300, inf}) {
        KbxRef<VskWave> wave = new VskWave(&atm, lat0, lon0, 1000.0, 10000.0, 90.0, lambda, 500.0, 3, 1000.0, 0);
        wave->initGraphics();
        ASSERT_EQ(wave->layers_.size(), 5u);
        EXPECT_EQ(VskWave::num_arrows_, 1000) << lambda;
        for (auto const& layer : wave->layers_) EXPECT_EQ(layer.vertices.size(), 1000u * 15u) << lambda;
    }
}

VskGeoBounds const wave_area{40.0, 0.0, 65.0, 12.0};

TEST(VskAtmosphereRobustnessTest, NewWeatherStopsTheSearchingWaveFindersOnly) {
    vttest::FakeSimulation sim;
    vttest::StderrCapture err;
    vttest::TempDir dir;
    KbxMutex terrain_mutex;
    weathertest::WaveGround ground(45.0, 6.0, 0.0);
    ground.profile_ = weathertest::ridges(600.0, 1200.0, 6000.0);
    VskAtmosphere atm(&ground, wave_area);
    atm.setTerrainMutex(&terrain_mutex);
    ASSERT_TRUE(atm.initialize(weathertest::waveOnlySituation(0.0, 15.0)));

    VskWaveGen* finished = atm.findCreateWaveArea(1080, 992);
    for (int i = 0; i < 20000 && !finished->isDone(); ++i) KbxThread::usleep(1000);
    ASSERT_TRUE(finished->isDone());
    ground.sleep_us_ = 2000;
    atm.findCreateWaveArea(1081, 992);
    KbxThread::usleep(10000);

    // New layers and ceiling while one finder still reads the old ones.
    KbxCfgFile cfg(dir.write("weather.cfg", "thermal_ceiling = 800\n"
                                            "wind_layer {\n altitude = 0\n direction = 200\n strength = 20\n}\n"));
    ASSERT_FALSE(cfg.fail());
    ASSERT_TRUE(atm.loadWeather(cfg));
    ASSERT_EQ(atm.waveGens().size(), 1u);
    EXPECT_EQ(atm.waveGens().front().get(), finished);
    EXPECT_FALSE(finished->waves_.empty());
    int queries = 0;
    {
        std::lock_guard<KbxMutex> lock(terrain_mutex);
        queries = ground.queries_;
    }
    KbxThread::usleep(20000);
    std::lock_guard<KbxMutex> lock(terrain_mutex);
    EXPECT_EQ(ground.queries_, queries);
}

// Ridged ground whose every answer comes from a tile of its own, as a
// streaming terrain's may, which notices being let go of outside the
// terrain mutex.
class TiledWaveGround : public weathertest::WaveGround {
public:
    TiledWaveGround(KbxMutex& mutex) : WaveGround(45.0, 6.0, 0.0), mutex_(mutex) {}

    class Tile : public TzxQueryTile {
    public:
        explicit Tile(TiledWaveGround const& g) : g_(g) {}
        ~Tile() override {
            // The mutex is not recursive: free means nobody holds it.
            if (g_.mutex_.tryLock()) {
                ++g_.unguarded_;
                g_.mutex_.unlock();
            }
        }
        AmxVector3d vertexNormal(int) const override { return AmxVector3d(0.0, 0.0, -1.0); }
        TiledWaveGround const& g_;
    };

    bool findTriangle(double lat, double lon, TzxSearchTriangle& tri) const override {
        if (!WaveGround::findTriangle(lat, lon, tri)) return false;
        tri.tile_ = new Tile(*this);
        ++tiles_;
        return true;
    }

    KbxMutex& mutex_;
    mutable int tiles_ = 0;
    mutable std::atomic<int> unguarded_{0};
};

TEST(VskAtmosphereRobustnessTest, WaveFindersLetGoOfTerrainTilesUnderTheTerrainMutex) {
    vttest::FakeSimulation sim;
    vttest::StderrCapture err;
    KbxMutex terrain_mutex(KbxMutex::NORMAL);
    TiledWaveGround ground(terrain_mutex);
    ground.profile_ = weathertest::ridges(600.0, 1200.0, 6000.0);
    VskAtmosphere atm(&ground, wave_area);
    atm.setTerrainMutex(&terrain_mutex);
    ASSERT_TRUE(atm.initialize(weathertest::waveOnlySituation(0.0, 15.0)));

    KbxRef<VskWaveGen> gen = new VskWaveGen(&atm, 1080, 992);
    gen->findWaveSpots(1000.0, 400.0, 0.0);
    EXPECT_FALSE(gen->waves_.empty());
    EXPECT_GT(ground.tiles_, 100);
    EXPECT_EQ(ground.unguarded_.load(), 0);
}

// Ridged ground that counts the queries at positions that are not numbers.
class CountingWaveGround : public weathertest::WaveGround {
public:
    CountingWaveGround() : WaveGround(45.0, 6.0, 0.0) {}
    double calcElevationGuaranteed(double lat, double lon, TzxSearchTriangle& tri) const override {
        if (!std::isfinite(lat) || !std::isfinite(lon)) ++lost_;
        return WaveGround::calcElevationGuaranteed(lat, lon, tri);
    }
    mutable int lost_ = 0;
};

TEST(VskAtmosphereRobustnessTest, AnInfiniteLayerWindMakesNoWaveAndNoQueryAtNoPosition) {
    vttest::FakeSimulation sim;
    vttest::StderrCapture err;
    CountingWaveGround ground;
    ground.profile_ = weathertest::ridges(600.0, 1200.0, 6000.0);
    VskAtmosphere atm(&ground, wave_area);
    ASSERT_TRUE(atm.initialize(weathertest::waveOnlySituation(0.0, inf)));

    KbxRef<VskWaveGen> gen = new VskWaveGen(&atm, 1080, 992);
    gen->findWaveSpots(1000.0, 400.0, 0.0);
    EXPECT_GT(ground.queries_, 100);
    EXPECT_EQ(ground.lost_, 0);
    EXPECT_TRUE(gen->waves_.empty());
}

TEST_F(VskAtmosphereFrameTest, ATimeOfDayThatIsNotANumberMeansNoThermals) {
    atm_->updateTimeOfDay(nan, 180);
    {
        vttest::StderrCapture cap;
        atm_->initThermals(lat0, lon0);
        EXPECT_NE(cap.text().find("initializing thermals (0):"), std::string::npos);
    }
    EXPECT_TRUE(atm_->thermals().empty());
    atm_->updateThermals(lat0, lon0);
    EXPECT_TRUE(atm_->thermals().empty());
    // A real hour brings them back.
    atm_->updateTimeOfDay(12.0, 180);
    atm_->updateThermals(lat0, lon0);
    EXPECT_FALSE(atm_->thermals().empty());
}

TEST(VskAtmosphereRobustnessTest, AHugeFrameTimeRunsTheWeatherClockOnlyForward) {
    KbxRef<VskWeatherClock> clock = new VskWeatherClock(10 * 3600 * 1000);
    clock->advance(0.0305);
    EXPECT_EQ(clock->now(), 10 * 3600 * 1000 + 30);
    std::int64_t last = clock->now();
    for (double dt : {1e10, 1e13, 1e300, 1.7e308, 0.0005, 0.0005, 1e300}) {
        clock->advance(dt);
        EXPECT_GE(clock->now(), last) << dt;
        last = clock->now();
    }
    EXPECT_EQ(clock->now(), VskWeatherClock::max_ms);
    // The carry below a millisecond survived the huge steps.
    VskWeatherClock fine(0);
    fine.advance(1e300);
    fine.set(0);
    for (int i = 0; i < 4; ++i) fine.advance(0.00025);
    EXPECT_EQ(fine.now(), 1);
}

}  // namespace
