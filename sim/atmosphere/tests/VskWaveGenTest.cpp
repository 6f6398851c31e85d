#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "Amx.h"
#include "FakeSimulation.h"
#include "TestSupport.h"
#include "TzxGeo.h"
#include "VskAtmosphere.h"
#include "VskSituation.h"
#include "VskWaveGen.h"
#include "WaveGround.h"

namespace {

// Cell (1080, 992): 45.0 .. 45.125 N, 6.0 .. 6.1875 E.
constexpr int cell_i = 1080;
constexpr int cell_j = 992;
constexpr double south = 45.0;
constexpr double west = 6.0;

// Ridges across the course: level m, peak to valley p, period per metres,
// valleys at the centre.
using weathertest::ridges;

class VskWaveGenTest : public ::testing::Test {
protected:
    VskWaveGenTest() { setUp(0.0, 15.0); }

    // Ground ridged across the heading, wind of the strength blowing toward it.
    void setUp(double heading, double wind) {
        gen_ = nullptr;
        ground_ = std::make_unique<weathertest::WaveGround>(south, west, heading);
        ground_->profile_ = ridges(600.0, 1200.0, 6000.0);
        atm_ = std::make_unique<VskAtmosphere>(ground_.get(), VskGeoBounds{44.0, 5.0, 46.0, 7.0}, nullptr);
        atm_->initialize(weathertest::waveOnlySituation(heading, wind));
        gen_ = new VskWaveGen(atm_.get(), cell_i, cell_j);
    }

    // Starting points along the south edge for a heading.
    static int southTraces(double heading) {
        double const d = std::fabs(1000.0 / std::cos(heading * Amx::deg_to_rad)) * Tzx::meters_to_deg /
                         std::cos(south * Amx::deg_to_rad);
        int n = 0;
        for (double lon = west; lon < west + 0.1875; lon += d) ++n;
        return n;
    }

    vttest::FakeSimulation sim_;
    vttest::StderrCapture err_;
    std::unique_ptr<weathertest::WaveGround> ground_;
    std::unique_ptr<VskAtmosphere> atm_;
    KbxRef<VskWaveGen> gen_;
};

TEST_F(VskWaveGenTest, RidgesAcrossTheWindYieldWavesOnEveryTrace) {
    EXPECT_DOUBLE_EQ(gen_->southLimit(), 45.0);
    EXPECT_DOUBLE_EQ(gen_->northLimit(), 45.125);
    EXPECT_DOUBLE_EQ(gen_->westLimit(), 6.0);
    EXPECT_DOUBLE_EQ(gen_->eastLimit(), 6.1875);
    gen_->findWaveSpots(1000.0, 400.0, 0.0);
    int const traces = southTraces(0.0);
    ASSERT_EQ(traces, 15);
    // Two crests on each trace across the 13.9 km cell; the trace from the
    // south-west corner runs along the cell's edge and ends at once.
    ASSERT_EQ(static_cast<int>(gen_->waves_.size()), 2 * (traces - 1));
    std::multiset<int> numbers;
    for (auto const& w : gen_->waves_) {
        numbers.insert(w->trace_);
        EXPECT_NEAR(w->wavelength_, 6000.0, 1e-9);  // (0.6 * 15 - 3) km
        // The highest sample near the crest, within a few 20 m steps.
        EXPECT_NEAR(w->base_, 1200.0, 20.0);
        // Limited by the height above the thermal ceiling.
        EXPECT_NEAR(w->amplitude_, w->base_ - 500.0, 1e-9);
        EXPECT_EQ(w->heading_, 0.0);
        EXPECT_EQ(w->width_, 1000.0);
        EXPECT_EQ(w->depth_, 10000.0);
        EXPECT_EQ(w->length_, 18000.0);
        // Crests lie 3 km and 9 km north of the valley at the edge.
        double const crest = ground_->along(w->lat0_, w->lon0_);
        EXPECT_TRUE(std::fabs(crest - 3000.0) < 250.0 || std::fabs(crest - 9000.0) < 250.0) << crest;
    }
    EXPECT_EQ(numbers.count(0), 0u);
    for (int t = 1; t < traces; ++t) EXPECT_EQ(numbers.count(t), 2u) << t;
    std::string const log = sim_.logText();
    EXPECT_NE(log.find("findWaveSpots(), SOUTH"), std::string::npos);
    EXPECT_NE(log.find("New wave: wind = 15, wavelength = 6000"), std::string::npos);
    EXPECT_NE(log.find("findWaveSpots() done!"), std::string::npos);
}

TEST_F(VskWaveGenTest, TracesStartOnTheEdgesTheWindBlowsAwayFrom) {
    struct Case {
        double heading;
        char const* edges;  // S W N E
    };
    Case const cases[] = {{0.0, "S"},   {45.0, "SW"},  {90.0, "W"},   {135.0, "WN"}, {180.0, "N"},
                          {225.0, "NE"}, {270.0, "E"},  {315.0, "SE"}, {360.0, "S"}, {370.0, "SW"},
                          {-90.0, "E"}};
    for (auto const& c : cases) {
        setUp(c.heading, 15.0);
        sim_.clearLog();
        gen_->findWaveSpots(1000.0, 400.0, c.heading);
        std::string const log = sim_.logText();
        std::string const edges = c.edges;
        for (auto const& [letter, word] : {std::pair{'S', "SOUTH"}, std::pair{'W', "WEST"}, std::pair{'N', "NORTH"},
                                           std::pair{'E', "EAST"}})
            EXPECT_EQ(log.find(std::string("findWaveSpots(), ") + word) != std::string::npos,
                      edges.find(letter) != std::string::npos)
                << c.heading << " " << word;
        EXPECT_FALSE(gen_->waves_.empty()) << c.heading;
        // Each edge numbers its traces from 0; toward the north-east both
        // first traces leave the south-west corner into the cell.
        if (c.heading == 45.0 || c.heading == 370.0) {
            int first = 0;
            for (auto const& w : gen_->waves_) first += w->trace_ == 0;
            EXPECT_GE(first, 2) << c.heading;
        }
    }
}

TEST_F(VskWaveGenTest, NoWaveWithoutDropWindOrHeight) {
    struct Case {
        char const* name;
        double wind;
        std::function<double(double)> profile;
        double ground_end;
        std::size_t waves;
    };
    // A single ridge: the ground never rises again behind it.
    auto single = [](double s) { return 1200.0 * std::max(0.0, 1.0 - std::fabs(s - 5000.0) / 2000.0); };
    Case const cases[] = {
        {"flat", 15.0, [](double) { return 800.0; }, 1e12, 0},
        {"drop 300", 15.0, ridges(1000.0, 300.0, 6000.0), 1e12, 0},
        {"drop 400", 15.0, ridges(1000.0, 400.0, 6000.0), 1e12, 28},
        {"single ridge", 15.0, single, 1e12, 0},
        {"wind 8", 8.0, ridges(600.0, 1200.0, 6000.0), 1e12, 0},
        {"wind 8.5", 8.5, ridges(600.0, 1200.0, 6000.0), 1e12, 28},
        {"crest at the threshold", 15.0, ridges(300.0, 400.0, 6000.0), 1e12, 0},
        // The ground ends in the second valley: one wave per trace, none from missing data.
        {"ground ends", 15.0, ridges(600.0, 1200.0, 6000.0), 7000.0, 14},
    };
    for (auto const& c : cases) {
        setUp(0.0, c.wind);
        ground_->profile_ = c.profile;
        ground_->end_ = c.ground_end;
        gen_->findWaveSpots(1000.0, 400.0, 0.0);
        EXPECT_EQ(gen_->waves_.size(), c.waves) << c.name;
        for (auto const& w : gen_->waves_) {
            EXPECT_LT(w->base_, 1300.0) << c.name;
            EXPECT_GT(w->amplitude_, 0.0) << c.name;
        }
    }
}

TEST_F(VskWaveGenTest, AmplitudeIsAtMostHalfAWavelength) {
    // 10 m/s: 3 km waves. Tall ridges with deep valleys 1.5 km behind.
    setUp(0.0, 10.0);
    ground_->profile_ = ridges(2000.0, 2000.0, 3000.0);
    gen_->findWaveSpots(1000.0, 400.0, 0.0);
    ASSERT_FALSE(gen_->waves_.empty());
    for (auto const& w : gen_->waves_) {
        EXPECT_NEAR(w->wavelength_, 3000.0, 1e-9);
        EXPECT_LE(w->amplitude_, 1500.0);
    }
    EXPECT_NEAR(gen_->waves_.front()->amplitude_, 1500.0, 1e-9);
}

TEST_F(VskWaveGenTest, GivesWayWhenTerrainLoadsAndHoldsTheReaderLock) {
    ground_->grow_ = true;
    ground_->use_reader_ = true;
    gen_->findWaveSpots(1000.0, 400.0, 0.0);
    EXPECT_EQ(gen_->waves_.size(), 28u);
    // Released after every trace.
    EXPECT_TRUE(ground_->reader_lock_.tryLock());
    ground_->reader_lock_.unlock();
    // A heading that is not a number searches nothing.
    gen_->findWaveSpots(1000.0, 400.0, std::nan(""));
    EXPECT_TRUE(gen_->waves_.empty());
}

}  // namespace

namespace {

// Ground that notes the longitudes it is asked about.
class LongitudeGround : public weathertest::WaveGround {
public:
    using WaveGround::WaveGround;
    double calcElevationGuaranteed(double lat, double lon, TzxSearchTriangle& tri) const override {
        lowest_ = std::min(lowest_, lon);
        highest_ = std::max(highest_, lon);
        return WaveGround::calcElevationGuaranteed(lat, lon, tri);
    }
    mutable double lowest_ = 1e9;
    mutable double highest_ = -1e9;
};

// Cells beside the 180th meridian reach past it (the last column of the grid
// ends at 180 and the searches run on), or lie wholly beyond it; the ground
// was asked about longitudes such as 180.1.
TEST(VskWaveGenMeridianTest, TheGroundIsAskedOnlyAboutLongitudesFromMinus180To180) {
    vttest::FakeSimulation sim;
    vttest::StderrCapture err;
    struct Case {
        int east_index;
        double heading;
    };
    Case const cases[] = {{1919, 90.0}, {1920, 90.0}, {1920, 270.0}, {-1, 270.0}, {-1, 45.0}};
    for (auto const& c : cases) {
        LongitudeGround ground(45.0, 180.0, c.heading);
        ground.profile_ = ridges(600.0, 1200.0, 6000.0);
        VskAtmosphere atm(&ground, VskGeoBounds{44.0, -180.0, 46.0, 180.0}, nullptr);
        atm.initialize(weathertest::waveOnlySituation(c.heading, 15.0));
        KbxRef<VskWaveGen> gen = new VskWaveGen(&atm, cell_i, c.east_index);
        gen->findWaveSpots(1000.0, 400.0, c.heading);
        EXPECT_GT(ground.queries_, 0) << c.east_index;
        EXPECT_GE(ground.lowest_, -180.0) << c.east_index << " " << c.heading;
        EXPECT_LT(ground.highest_, 180.0) << c.east_index << " " << c.heading;
    }
}

}  // namespace
