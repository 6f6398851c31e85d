// The air answered at points and frames an aircraft should never be at or
// see: not-a-number and infinite positions, far-off coordinates, broken
// frame times. The flight dynamics integrate whatever comes back, so the
// answers must stay finite and the weather must not be harmed.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "Amx.h"
#include "FakeShapedTerrain.h"
#include "FakeSimulation.h"
#include "FakeTerrain.h"
#include "KbxCfgFile.h"
#include "KbxMutex.h"
#include "KbxThread.h"
#include "TestSupport.h"
#include "TzxGeo.h"
#include "TzxSearchTriangle.h"
#include "VskAtmosphere.h"
#include "VskQuadTree.h"
#include "VskSink.h"
#include "VskSituation.h"
#include "VskThermal.h"
#include "VskWave.h"
#include "VskWaveGen.h"
#include "VskWeatherClock.h"
#include "WaveGround.h"

namespace {

constexpr double lat0 = 45.0;
constexpr double lon0 = 6.0;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

double north(double m) { return lat0 + m * Tzx::meters_to_deg; }
double east(double m) { return lon0 + m * Tzx::meters_to_deg / std::cos(lat0 * Amx::deg_to_rad); }

VskSituation strongWindSituation() {
    VskSituation stn;
    stn.thermal_area = 10.0;
    stn.max_num_thermals = 200;
    stn.max_num_sink = 100;
    stn.wind_layers.push_back({0.0, 270.0, 12.0});
    stn.wind_layers.push_back({3000.0, 250.0, 25.0});
    return stn;
}

TEST(VskAtmosphereRobustnessTest, WindsAndTurbulenceStayFiniteAtAnyPoint) {
    vttest::FakeSimulation sim;
    vttest::StderrCapture err;
    srandom(4242);
    vttest::FakeShapedTerrain ground(lat0, lon0, 300.0);
    ground.setRidge(0.0, 800.0, 3000.0);
    VskAtmosphere atm(&ground, VskGeoBounds{north(-60000.0), east(-60000.0), north(60000.0), east(60000.0)});
    ASSERT_TRUE(atm.initialize(strongWindSituation()));
    atm.setWeatherTime(10 * 3600 * 1000);
    atm.initThermals(lat0, lon0);
    ASSERT_FALSE(atm.thermals().empty());
    ASSERT_FALSE(atm.sinks().empty());
    // A lee wave over the ridge's lee, with its rotors.
    KbxRef<VskWave> wave = new VskWave(&atm, lat0, east(3000.0), 1100.0, 10000.0, 90.0, 6000.0, 400.0, 3, 4000.0, 0);
    atm.quadTree()->addItem(wave.get());

    std::mt19937 rng(20261216);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    double const specials[] = {nan, inf, -inf, 1e300, -1e300, 0.0, 90.0, -90.0, 180.0, -180.0, 1e-300};
    auto pick = [&](double lo, double hi) {
        if (unit(rng) < 0.15) return specials[rng() % (sizeof specials / sizeof specials[0])];
        return lo + (hi - lo) * unit(rng);
    };
    for (int i = 0; i < 4000; ++i) {
        double const lat = pick(north(-12000.0), north(12000.0));
        double const lon = pick(east(-12000.0), east(12000.0));
        double const alt = pick(-500.0, 12000.0);
        TzxSearchTriangle tri(5.0f);
        switch (rng() % 3) {
        case 0:
            // The ground under the point where there is some, else nearby.
            if (!ground.findTriangle(lat, lon, tri)) ground.findTriangle(lat0, lon0, tri);
            break;
        case 1:
            ground.findTriangle(lat0, east(1500.0), tri);
            tri.height_ = pick(-500.0, 3000.0);
            break;
        default:
            break;  // a record that never had an answer
        }
        AmxVector3d const w = atm.getWinds(lat, lon, alt, tri);
        ASSERT_TRUE(std::isfinite(w.x) && std::isfinite(w.y) && std::isfinite(w.z))
            << lat << " " << lon << " " << alt << " " << tri.height_;
        ASSERT_LE(w.length2(), 40000.0) << lat << " " << lon << " " << alt;
        double const t = atm.getTurbulence(lat, lon, alt, tri);
        ASSERT_TRUE(std::isfinite(t)) << lat << " " << lon << " " << alt << " " << tri.height_;
    }
    atm.quadTree()->removeItem(wave.get());
}

// Level ground that answers any query, even one at a point that is not a
// number, as a terrain that clamps its tile lookup would.
class AnsweringGround : public vttest::FakeTerrain {
public:
    using vttest::FakeTerrain::FakeTerrain;
    bool findTriangle(double lat, double lon, TzxSearchTriangle& tri) const override {
        bool const real = std::isfinite(lat) && std::isfinite(lon);
        return FakeTerrain::findTriangle(real ? lat : lat0, real ? lon : lon0, tri);
    }
};

// Weather over level ground around (45N, 6E) in wind strong enough for lee
// waves, with no items yet.
class VskAtmosphereFrameTest : public ::testing::Test {
protected:
    VskAtmosphereFrameTest() : ground_(300.0) {
        srandom(777);
        atm_ = std::make_unique<VskAtmosphere>(
            &ground_, VskGeoBounds{north(-60000.0), east(-60000.0), north(60000.0), east(60000.0)});
        VskSituation stn = strongWindSituation();
        stn.max_num_thermals = 100;
        stn.max_num_sink = 40;
        atm_->initialize(stn);
        atm_->setWeatherTime(10 * 3600 * 1000);
    }
    ~VskAtmosphereFrameTest() override {
        atm_.reset();
        err_.text();
    }

    vttest::FakeSimulation sim_;
    vttest::StderrCapture err_;
    AnsweringGround ground_;
    std::unique_ptr<VskAtmosphere> atm_;
};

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

TEST(VskAtmosphereRobustnessTest, NewWeatherStopsTheSearchingWaveFindersOnly) {
    vttest::FakeSimulation sim;
    vttest::StderrCapture err;
    vttest::TempDir dir;
    KbxMutex terrain_mutex;
    weathertest::WaveGround ground(45.0, 6.0, 0.0);
    ground.profile_ = [](double s) { return 600.0 - 600.0 * std::cos(Amx::twopi * s / 6000.0); };
    VskAtmosphere atm(&ground, VskGeoBounds{40.0, 0.0, 65.0, 12.0});
    atm.setTerrainMutex(&terrain_mutex);
    VskSituation stn;
    stn.max_num_thermals = 0;
    stn.max_num_sink = 0;
    stn.thermal_ceiling = 500.0;
    stn.wind_layers.push_back({0.0, 180.0, 15.0});
    ASSERT_TRUE(atm.initialize(stn));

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
    ground.profile_ = [](double s) { return 600.0 - 600.0 * std::cos(Amx::twopi * s / 6000.0); };
    VskAtmosphere atm(&ground, VskGeoBounds{40.0, 0.0, 65.0, 12.0});
    atm.setTerrainMutex(&terrain_mutex);
    VskSituation stn;
    stn.max_num_thermals = 0;
    stn.max_num_sink = 0;
    stn.thermal_ceiling = 500.0;
    stn.wind_layers.push_back({0.0, 180.0, 15.0});
    ASSERT_TRUE(atm.initialize(stn));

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
    ground.profile_ = [](double s) { return 600.0 - 600.0 * std::cos(Amx::twopi * s / 6000.0); };
    VskAtmosphere atm(&ground, VskGeoBounds{40.0, 0.0, 65.0, 12.0});
    VskSituation stn;
    stn.max_num_thermals = 0;
    stn.max_num_sink = 0;
    stn.thermal_ceiling = 500.0;
    stn.wind_layers.push_back({0.0, 180.0, inf});
    ASSERT_TRUE(atm.initialize(stn));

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

TEST_F(VskAtmosphereFrameTest, LongFlightsWithJumpsKeepTheTreeAndTheListsInStep) {
    std::mt19937 rng(9001);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    double const dts[] = {0.02, 0.02, 0.02, 1.0, 30.0, 600.0, nan, -1.0, 0.0};
    double lat = lat0, lon = lon0;
    TzxSearchTriangle tri(5.0f);
    for (int frame = 0; frame < 3000; ++frame) {
        double const dt = dts[rng() % (sizeof dts / sizeof dts[0])];
        double const r = unit(rng);
        if (r < 0.02) {
            lat = nan;
        } else if (r < 0.06 || !std::isfinite(lat) || !std::isfinite(lon)) {
            lat = north(-50000.0 + 100000.0 * unit(rng));
            lon = east(-50000.0 + 100000.0 * unit(rng));
        } else {
            lat += (unit(rng) - 0.5) * 0.002;
            lon += (unit(rng) - 0.5) * 0.003;
        }
        std::lock_guard<KbxMutex> lock(atm_->terrainMutex());
        atm_->update(dt, lat, lon);
        if (std::isfinite(lat) && std::isfinite(lon)) ground_.findTriangle(lat, lon, tri);
        double const alt = 300.0 + 3000.0 * unit(rng);
        AmxVector3d const w = atm_->getWinds(lat, lon, alt, tri);
        ASSERT_TRUE(std::isfinite(w.x) && std::isfinite(w.y) && std::isfinite(w.z)) << frame;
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
        atm_->getItems(north(-60000.0 + 120000.0 * unit(rng)), east(-60000.0 + 120000.0 * unit(rng)), 0.0, tri,
                       found);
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
