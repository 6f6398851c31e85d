#include <cmath>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include "Amx.h"
#include "FakeSimulation.h"
#include "FakeTerrain.h"
#include "TestSupport.h"
#include "TzxGeo.h"
#include "VskAtmosphere.h"
#include "VskSituation.h"
#include "VskWave.h"

namespace {

constexpr double lat0 = 45.0;
constexpr double lon0 = 6.0;

// A wave running north from (45N, 6E): crest at 1000 m, 10 km deep,
// 3 km wavelength, 500 m amplitude, three waves long, 1 km wide.
class VskWaveTest : public ::testing::Test {
protected:
    VskWaveTest() { setWind(10.0); }

    void setWind(double strength) {
        VskGeoBounds const bounds{lat0 - 1.0, lon0 - 1.0, lat0 + 1.0, lon0 + 1.0};
        atm_ = std::make_unique<VskAtmosphere>(&ground_, bounds, nullptr);
        VskSituation stn;
        stn.max_num_thermals = 0;
        stn.max_num_sink = 0;
        stn.wind_layers.push_back({0.0, 180.0, strength});  // from the south
        atm_->initialize(stn);
        wave_ = new VskWave(atm_.get(), lat0, lon0, 1000.0, 10000.0, 0.0, 3000.0, 500.0, 3, 1000.0, 7);
    }

    // Point x m along the band and y m to the right of its axis.
    bool windAt(double x, double y, double alt, AmxVector3d& w, double& turb, double& weight, double& side) {
        double const lat = lat0 + x * Tzx::meters_to_deg;
        double const lon = lon0 + y * Tzx::meters_to_deg / std::cos(lat0 * Amx::deg_to_rad);
        return wave_->calcWind(lat, lon, alt, w, turb, weight, side);
    }

    vttest::FakeSimulation sim_;
    vttest::StderrCapture err_;
    vttest::FakeTerrain ground_{0.0};
    std::unique_ptr<VskAtmosphere> atm_;
    KbxRef<VskWave> wave_;
};

TEST_F(VskWaveTest, EnvelopesRiseAndFallOverTheBandAndTheLayer) {
    double const lambda = 3000.0, L = 9000.0, H = 10000.0;
    EXPECT_EQ(wave_->length_, L);
    EXPECT_EQ(wave_->last_h0_, H / 2.0);
    EXPECT_EQ(wave_->trace_, 7);
    EXPECT_EQ(wave_->type_, 9);
    struct Case {
        double arg, value;
    };
    for (auto const& c : {Case{-1.0, 0.0}, Case{0.0, 0.0}, Case{lambda / 4.0, 0.5}, Case{lambda / 2.0, 1.0},
                          Case{lambda / 2.0 + L / 2.0, 0.5}, Case{lambda / 2.0 + L, 0.0}, Case{1e9, 0.0}})
        EXPECT_NEAR(wave_->xScale(c.arg), c.value, 1e-12) << c.arg;
    for (auto const& c : {Case{-1.0, 0.0}, Case{0.0, 1.0}, Case{H / 2.0, 0.5}, Case{H, 0.0}, Case{2 * H, 0.0}})
        EXPECT_NEAR(wave_->hScale(c.arg), c.value, 1e-12) << c.arg;
    // Upwind of the crest streamlines stay level.
    EXPECT_EQ(wave_->streamline(-1000.0, 2000.0), 2000.0);
    // The box holds the band from the crest to its end, half its width each way.
    EXPECT_TRUE(wave_->contains(lat0 + 8000.0 * Tzx::meters_to_deg, lon0));
    EXPECT_FALSE(wave_->contains(lat0 + 9100.0 * Tzx::meters_to_deg, lon0));
    EXPECT_TRUE(wave_->contains(lat0, lon0 + 490.0 * Tzx::meters_to_deg / std::cos(lat0 * Amx::deg_to_rad)));
    EXPECT_FALSE(wave_->contains(lat0 - 100.0 * Tzx::meters_to_deg, lon0));
}

// Heights of the streamlines, worked out apart from the code (python3) from
//   z(x, h0) = h0 + A hs(h0) xs(x') cos(2 pi x' / lambda),
//   x' = x + 0.6 (1 - (1 - h0 / H)^2) + lambda / 6  (phase 0.6 from h0 = H up),
//   z = h0 where x' <= 0,
// with a = lambda / 2 and the band's length L = 3 lambda:
//   xs(x) = 2 (x/a)^2 up to a/2, 1 - 2 ((x-a)/a)^2 up to a,
//           1 - 2 ((x-a)/L)^2 up to a + L/2, 2 ((x-a-L)/L)^2 up to a + L, else 0;
//   hs(h) = 1 - 2 (h/H)^2 up to H/2, 2 ((H-h)/H)^2 up to H, else 0.
TEST_F(VskWaveTest, StreamlinesFollowTheWaveFormula) {
    struct Case {
        double x, h0, z;
    } const cases[] = {
        {200, 1000, 1022.265268860806},   // rising part of the first half wave
        {500, 3000, 2840.322792967123},   // falling into the first trough
        {1000, 3000, 2590.000085148276},  // near the trough, full band strength
        {5000, 6000, 6048.475536409636},  // upper half of the layer
        {8000, 2500, 2521.619831869316},  // fading end of the band
        {2500, 0, 472.222222222222},      // lowest streamline over the second crest
        {10200, 4000, 4000.0},            // beyond the band
        {-1000, 2000, 2000.0},            // upwind of it
        {3000, 12000, 12000.0},           // above the layer
    };
    for (auto const& c : cases) EXPECT_NEAR(wave_->streamline(c.x, c.h0), c.z, 1e-9) << c.x << " " << c.h0;
}

TEST_F(VskWaveTest, ReachAndSideWeightAcrossTheBand) {
    AmxVector3d w;
    double turb = 0.0, weight = 0.0, side = 0.0;
    struct Case {
        double x, y, alt;
        bool inside;
        double side;
    };
    Case const cases[] = {
        {-1499.99, 0.0, 3000.0, true, 1.0}, {-1501.0, 0.0, 3000.0, false, 0.0}, {8999.99, 0.0, 3000.0, true, 1.0},
        {9001.0, 0.0, 3000.0, false, 0.0},  {2000.0, 250.0, 3000.0, true, 1.0}, {2000.0, 500.0, 3000.0, true, 0.5},
        {2000.0, -500.0, 3000.0, true, 0.5}, {2000.0, 749.9, 3000.0, true, 0.0}, {2000.0, 760.0, 3000.0, false, 0.0},
        {2000.0, 0.0, 11001.0, false, 0.0},  {2000.0, 0.0, 449.0, false, 0.0},
    };
    for (auto const& c : cases) {
        bool const got = windAt(c.x, c.y, c.alt, w, turb, weight, side);
        EXPECT_EQ(got, c.inside) << c.x << " " << c.y << " " << c.alt;
        if (got && c.inside) {
            EXPECT_NEAR(side, c.side, 1e-3) << c.x << " " << c.y;
        }
    }
}

TEST_F(VskWaveTest, AirFollowsTheStreamlineThroughThePoint) {
    AmxVector3d w;
    double turb = 0.0, weight = 0.0, side = 0.0;
    int rising = 0, sinking = 0;
    for (double x = 0.0; x < 9000.0; x += 250.0) {
        double const alt = 4000.0;
        ASSERT_TRUE(windAt(x, 0.0, alt, w, turb, weight, side)) << x;
        double const h0 = wave_->last_h0_;
        // The start height found leads through the point, within the search's metre.
        EXPECT_NEAR(wave_->streamline(x, h0), alt - 1000.0, 2.0) << x;
        double const angle = std::atan(wave_->streamlineDiffX(x, h0));
        EXPECT_NEAR(w.x, 10.0 * std::cos(angle), 1e-6) << x;
        EXPECT_NEAR(w.y, 0.0, 1e-6);
        EXPECT_NEAR(w.z, -10.0 * std::sin(angle), 1e-6) << x;
        EXPECT_EQ(turb, 0.0);
        EXPECT_NEAR(weight, wave_->xScale(x + 0.6 * (1.0 - std::pow(1.0 - h0 / 10000.0, 2)) + 500.0), 1e-12);
        if (w.z < -1.0) ++rising;
        if (w.z > 1.0) ++sinking;
    }
    EXPECT_GT(rising, 5);
    EXPECT_GT(sinking, 5);
}

TEST_F(VskWaveTest, RotorsTurnUnderTheLowestStreamline) {
    AmxVector3d w;
    double turb = 0.0, weight = 0.0, side = 0.0;
    // The first rotor sits 2500 m downwind of the crest at crest height.
    ASSERT_TRUE(windAt(2500.0, 0.0, 1000.0, w, turb, weight, side));
    EXPECT_NEAR(w.length(), 0.0, 1e-9);
    EXPECT_NEAR(turb, 0.0, 1e-9);
    // 10 m from its centre the full rotor flow: half the layer speed.
    ASSERT_TRUE(windAt(2510.0, 0.0, 1000.0, w, turb, weight, side));
    EXPECT_NEAR(w.length(), 5.0, 1e-6);
    EXPECT_NEAR(turb, 5.0 * 0.3 * wave_->xScale(2500.0), 1e-9);
    // Below the crest the flow blends toward the layer wind there and the rotor fades with distance.
    ASSERT_TRUE(windAt(2300.0, 0.0, 900.0, w, turb, weight, side));
    EXPECT_GT(turb, 0.0);
    EXPECT_LT(turb, 5.0 * 0.3);
    // No rotor before a third of a wavelength.
    ASSERT_TRUE(windAt(900.0, 0.0, 1000.0, w, turb, weight, side));
    EXPECT_EQ(turb, 0.0);
}

TEST_F(VskWaveTest, BrokenWindLayersGiveStillAir) {
    setWind(std::numeric_limits<double>::quiet_NaN());
    AmxVector3d w(1.0, 1.0, 1.0);
    double turb = 0.0, weight = 0.0, side = 0.0;
    EXPECT_TRUE(windAt(2000.0, 0.0, 4000.0, w, turb, weight, side));
    EXPECT_EQ(w, AmxVector3d(0.0, 0.0, 0.0));
    EXPECT_NE(sim_.logText().find("VskWave: Invalid wind vector: "), std::string::npos);
}

TEST_F(VskWaveTest, DebugArrowsFollowFiveStreamlines) {
    wave_->initGraphics();
    ASSERT_EQ(wave_->layers_.size(), 5u);
    EXPECT_EQ(VskWave::num_arrows_, 15);
    for (int l = 0; l < 5; ++l) {
        auto const& layer = wave_->layers_[l];
        double const h0 = (10000.0 - 100.0) / 5.0 * l + 100.0;
        EXPECT_DOUBLE_EQ(layer.height, 1000.0 + h0);
        EXPECT_EQ(layer.arrows, 15);
        ASSERT_EQ(layer.vertices.size(), 15u * 15u);
        // The second arrow's first shaft pair and its tip.
        AmxPoint3f const& p = layer.vertices[15];
        EXPECT_FLOAT_EQ(p.x, 600.0f);
        EXPECT_FLOAT_EQ(p.y, 25.0f);
        EXPECT_NEAR(p.z, -(wave_->streamline(600.0, h0) + 1000.0), 1e-2);
        AmxPoint3f const& tip = layer.vertices[29];
        EXPECT_FLOAT_EQ(tip.x, 850.0f);
        EXPECT_FLOAT_EQ(tip.y, 0.0f);
    }
}

}  // namespace
