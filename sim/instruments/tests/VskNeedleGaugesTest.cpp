// The needle gauges (variometer, turn and slip, tachometer, oil
// temperature) and the yaw string on small models with their moving nodes:
// what they show for the viewed aircraft, and the models they refuse.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "Amx.h"
#include "FakeFlightView.h"
#include "InstrumentFixtures.h"
#include "LogCapture.h"
#include "NyxLinearControl.h"
#include "NyxScene.h"
#include "VskAircraft.h"
#include "engines/VskCombustionEngine.h"
#include "engines/VskElectricEngine.h"
#include "gauges/VskOilTempGauge.h"
#include "gauges/VskTachometer.h"
#include "gauges/VskTurnSlipIndicator.h"
#include "gauges/VskVariometer.h"
#include "gauges/VskYawString.h"

namespace {

KbxRef<NyxLinearControl> control(NyxScene* scene, char const* name) {
    KbxRef<NyxLinearControl> c = new NyxLinearControl(scene, NyxLinearControl::ROTATION);
    c->name_ = name;
    c->axis_[0] = 1;
    c->min_ = 0;
    c->max_ = 1;
    return c;
}

double turnAboutX(NyxTransform const* t) {
    AmxTransform3f const& m = t->getTransMatrix();
    return std::atan2(m(2, 1), m(1, 1));
}

class VskNeedleGaugesTest : public ::testing::Test {
protected:
    void SetUp() override { view_.addAircraft(&aircraft_); }

    // A model holding the named controls under its root.
    std::string model(std::initializer_list<char const*> names) {
        KbxRef<NyxGroup> root = new NyxGroup(&scene_);
        root->name_ = "gauge";
        for (char const* n : names) root->addChild(control(&scene_, n).get());
        std::string const path = dir_.file(std::to_string(files_++) + ".nyx");
        EXPECT_TRUE(insttest::saveModel(root.get(), path));
        return path;
    }

    NyxScene scene_;
    vttest::TempDir dir_;
    int files_ = 0;
    VskAircraft aircraft_;
    vttest::FakeFlightView view_;
};

TEST_F(VskNeedleGaugesTest, VariometerHeldToItsLimitsInTheDisplayUnit) {
    KbxRef<VskVariometer> vario = new VskVariometer(&scene_);
    // One degree per unit, so the needle shows the value looked up.
    ASSERT_TRUE(vario->initialize(model({"needle"}).c_str(), {0, 0, 0}, 0.08, 0.08, {-10, 10}, {-10, 10}, -5, 5));
    EXPECT_EQ(vario->name_, "Instrument Transform");
    struct Case {
        double climb;
        int units;
        double scale;
        double shown;
    };
    Case const cases[] = {
        {7, 0, 1, 5}, {-9, 0, 1, -5}, {1, 1, 1, 1.9438446603753485}, {4, 0, 2, 2}, {2.5, 0, 1, 2.5},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.climb);
        vario->scale_ = c.scale;
        view_.options_.units = c.units;
        aircraft_.te_vario_ = c.climb;
        EXPECT_DOUBLE_EQ(vario->shown(c.climb, c.units), c.shown);
        vario->updateGfx(0.02, view_);
        EXPECT_NEAR(turnAboutX(vario->needle_) * Amx::rad_to_deg, c.shown, 1e-4);
    }
    // Crossed limits: the lower one wins.
    vario->scale_ = 1;
    vario->min_value_ = 3;
    vario->max_value_ = 1;
    EXPECT_DOUBLE_EQ(vario->shown(2, 0), 3);
}

// Before the first drawn frame (a paused start draws none of their
// updates) the gauges read no climb and no turn, not the model's rest.
TEST_F(VskNeedleGaugesTest, NeedlesReadNothingBeforeTheFirstFrame) {
    KbxRef<VskVariometer> vario = new VskVariometer(&scene_);
    ASSERT_TRUE(vario->initialize(model({"needle"}).c_str(), {0, 0, 0}, 0.08, 0.08, {-5, 5}, {-260, 80}, -5, 5));
    EXPECT_NEAR(turnAboutX(vario->needle_) * Amx::rad_to_deg, -90, 1e-4);
    KbxRef<VskTurnSlipIndicator> ts = new VskTurnSlipIndicator(&scene_);
    ASSERT_TRUE(ts->initialize(model({"needle control", "ball control"}).c_str(), {0, 0, 0}, 0.08, 0.08, 60, 2));
    EXPECT_DOUBLE_EQ(ts->needle_->getCurrentValue(), 0.5);
    EXPECT_DOUBLE_EQ(ts->ball_->getCurrentValue(), 0.5);
}

TEST_F(VskNeedleGaugesTest, TurnAndSlipSettles) {
    KbxRef<VskTurnSlipIndicator> ts = new VskTurnSlipIndicator(&scene_);
    ASSERT_TRUE(ts->initialize(model({"needle control", "ball control"}).c_str(), {0, 0, 0}, 0.08, 0.08, 60, 2));
    struct Case {
        double rate;  // deg/s
        double side;  // N of side force against 1000 N up
        double needle, ball;
    };
    Case const cases[] = {
        {0, 0, 0.5, 0.5}, {6, 0, 1.0, 0.5}, {3, 0, 0.75, 0.5}, {-3, 0, 0.25, 0.5}, {0, 100, 0.5, 0.6},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.rate);
        aircraft_.turn_rate_ = c.rate;
        aircraft_.force_sum_ = AmxVector3d(0, c.side, -1000);
        for (int i = 0; i < 1000; ++i) ts->updateGfx(0.02, view_);
        double const size = std::sqrt(c.side * c.side + 1e6);
        double const ball = (c.side * 2 / size + 1) * 0.5;
        EXPECT_NEAR(ts->needle_value_, c.needle, 1e-6);
        EXPECT_NEAR(ts->ball_value_, c.side == 0 ? c.ball : ball, 1e-6);
        EXPECT_NEAR(ts->needle_->getCurrentValue(), c.needle, 1e-6);
    }
    // A frame without time leaves the filters as they are.
    double const before = ts->turn_filter_.value_;
    aircraft_.turn_rate_ = 30;
    ts->updateGfx(1e-7, view_);
    EXPECT_EQ(ts->turn_filter_.value_, before);
}

TEST_F(VskNeedleGaugesTest, ModelsWithoutTheirNodesAreRefused) {
    KbxRef<VskVariometer> vario = new VskVariometer(&scene_);
    EXPECT_FALSE(vario->initialize(model({"pointer"}).c_str(), {0, 0, 0}, 1, 1, {0, 1}, {0, 1}, -5, 5));
    // The tachometer wants "needle_xfm", the oil gauge "needle_ctl".
    KbxRef<VskTachometer> tach = new VskTachometer(&scene_);
    EXPECT_FALSE(tach->initialize(model({"needle"}).c_str(), {0, 0, 0}, 1, 1, {0, 1}, {0, 1}, 0, 1));
    KbxRef<VskOilTempGauge> oil = new VskOilTempGauge(&scene_);
    EXPECT_FALSE(oil->initialize(model({"needle"}).c_str(), {0, 0, 0}, 1, 1, 40, 120));
    std::string const no_ball = model({"needle control"});
    std::string const no_needle = model({"ball control"});
    LogCapture log;
    KbxRef<VskTurnSlipIndicator> a = new VskTurnSlipIndicator(&scene_);
    EXPECT_FALSE(a->initialize(no_ball.c_str(), {0, 0, 0}, 1, 1, 60, 2));
    KbxRef<VskTurnSlipIndicator> b = new VskTurnSlipIndicator(&scene_);
    EXPECT_FALSE(b->initialize(no_needle.c_str(), {0, 0, 0}, 1, 1, 60, 2));
    auto const lines = log.texts();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "VskTurnSlipIndicator::initialize() failed: Missing ball in file " + no_ball),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "VskTurnSlipIndicator::initialize() failed: Missing needle in file " + no_needle),
              lines.end());
}

// One degree a 10 rpm from -150 at 0: the needle's angle tells the rpm
// the table was looked up with.
TEST_F(VskNeedleGaugesTest, TachometerShowsEngineSpeedWithinItsRange) {
    KbxRef<VskTachometer> tach = new VskTachometer(&scene_);
    ASSERT_TRUE(tach->initialize(model({"needle_xfm"}).c_str(), {0, 0, 0}, 0.08, 0.08, {0, 3000}, {-150, 150}, 0,
                                 2500));
    EXPECT_EQ(tach->name_, "Tachometer Transform");
    // Before the first frame: a stopped engine.
    EXPECT_NEAR(turnAboutX(tach->needle_) * Amx::rad_to_deg, -150, 1e-4);
    double const per_rpm = 2 * std::numbers::pi / 60;  // rad/s
    struct Case {
        char const* what;
        double min_rpm;
        double omega;
        double angle;
    } const cases[] = {
        {"stopped", 0, 0, -150},
        {"1500 rpm", 0, 1500 * per_rpm, 0},
        {"below the lowest shown", 500, 0, -100},
        {"turning backwards", 0, -300 * per_rpm, -150},
        {"above the range", 0, 2900 * per_rpm, 100},
    };
    auto* engine = new VskCombustionEngine;
    aircraft_.engine_ = engine;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        tach->min_rpm_ = c.min_rpm;
        engine->omega_ = c.omega;
        tach->updateGfx(0.02, view_);
        EXPECT_NEAR(turnAboutX(tach->needle_) * Amx::rad_to_deg, c.angle, 1e-3);
    }
    // An aircraft without an engine leaves the needle where it stands.
    aircraft_.engine_ = nullptr;
    delete engine;
    tach->updateGfx(0.02, view_);
    EXPECT_NEAR(turnAboutX(tach->needle_) * Amx::rad_to_deg, 100, 1e-3);
}

TEST_F(VskNeedleGaugesTest, OilTemperatureOfAPistonEngineOnly) {
    KbxRef<VskOilTempGauge> oil = new VskOilTempGauge(&scene_);
    ASSERT_TRUE(oil->initialize(model({"needle_ctl"}).c_str(), {0, 0, 0}, 0.05, 0.05, 313.15, 393.15));
    EXPECT_EQ(oil->name_, "OilTemp Transform");
    auto* piston = new VskCombustionEngine;
    aircraft_.engine_ = piston;
    struct Case {
        double kelvin;
        double shown;
    } const cases[] = {{313.15, 0}, {393.15, 1}, {353.15, 0.5}, {293.15, 0}, {420, 1}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.kelvin);
        piston->oil_temperature_ = c.kelvin;
        oil->updateGfx(0.02, view_);
        EXPECT_NEAR(oil->needle_->getCurrentValue(), c.shown, 1e-9);
    }
    // Other engines and none leave the needle where it stands.
    piston->oil_temperature_ = 353.15;
    oil->updateGfx(0.02, view_);
    aircraft_.engine_ = new VskElectricEngine;
    delete piston;
    oil->updateGfx(0.02, view_);
    EXPECT_NEAR(oil->needle_->getCurrentValue(), 0.5, 1e-9);
    delete aircraft_.engine_;
    aircraft_.engine_ = nullptr;
    oil->updateGfx(0.02, view_);
    EXPECT_NEAR(oil->needle_->getCurrentValue(), 0.5, 1e-9);
    // Equal limits at exactly that temperature: the cold end, no NaN.
    oil->min_temp_ = oil->max_temp_ = 350;
    EXPECT_EQ(oil->fraction(350), 0.0);
}

TEST_F(VskNeedleGaugesTest, YawStringBlowsWithSideslipAndFlutters) {
    auto values = [](VskYawString const& y) {
        std::vector<double> v;
        for (auto const& s : y.segments_) v.push_back(s->getCurrentValue());
        return v;
    };
    KbxRef<VskYawString> yaw = new VskYawString(&scene_);
    ASSERT_TRUE(yaw->initialize(model({"yaw string 1", "yaw string 2", "yaw string 3", "yaw string 4",
                                       "yaw string 5", "yaw string 6"})
                                    .c_str(),
                                {0.7f, 0, -0.7f}, 0.1, 6));
    EXPECT_EQ(yaw->name_, "Yaw string Transform");
    ASSERT_EQ(yaw->segments_.size(), 6u);
    double const beta = 0.1, bent = -(beta + beta / (1 + std::pow(beta, 4)));

    // Too slow, 5.5 m/s included: every segment at 0.1, the phase kept.
    yaw->blow(5.5, beta, 0.1);
    EXPECT_EQ(values(*yaw), std::vector<double>(6, 0.1));
    EXPECT_EQ(yaw->phase_, 0.0);

    // 20 m/s for 0.01 s: phase 1 rad; the first segment bent against the
    // slip, the third and fifth (n-4, n-2) flutter.
    yaw->blow(20, beta, 0.01);
    EXPECT_NEAR(yaw->phase_, 1.0, 1e-12);
    double const flutter = 0.0005 * 20 * std::sin(1.0);
    std::vector<double> const v = values(*yaw);
    EXPECT_NEAR(v[0], bent, 1e-12);
    EXPECT_NEAR(v[2], flutter, 1e-12);
    EXPECT_NEAR(v[4], flutter, 1e-12);
    for (int i : {1, 3, 5}) EXPECT_EQ(v[i], 0.0) << i;

    // Faster than 33.3 m/s: neither amplitude nor pace grow; the phase
    // wraps below a full turn.
    yaw->phase_ = 0;
    yaw->blow(60, 0, 0.01);
    double const s = 33.333333333333336;
    EXPECT_NEAR(yaw->phase_, 5 * s * 0.01, 1e-12);
    EXPECT_NEAR(values(*yaw)[2], 0.0005 * s * std::sin(5 * s * 0.01), 1e-12);
    yaw->blow(30, 0, 1.0);
    EXPECT_GT(yaw->phase_, 0.0);
    EXPECT_LE(yaw->phase_, 2 * std::numbers::pi);

    // Through the view: the viewed aircraft's airspeed and slip.
    aircraft_.tas_ = 25;
    aircraft_.beta_ = -0.05;
    yaw->updateGfx(0.02, view_);
    EXPECT_NEAR(values(*yaw)[0], 0.05 + 0.05 / (1 + std::pow(0.05, 4)), 1e-12);

    // A thread of four: its first segment carries the flutter (n-4 = 0).
    KbxRef<VskYawString> four = new VskYawString(&scene_);
    ASSERT_TRUE(four->initialize(model({"yaw string 1", "yaw string 2", "yaw string 3", "yaw string 4"}).c_str(),
                                 {0, 0, 0}, 0.1, 4));
    four->blow(20, beta, 0.01);
    EXPECT_NEAR(values(*four)[0], flutter, 1e-12);
}

TEST_F(VskNeedleGaugesTest, YawStringTakesTheSegmentsItFindsAndStaysOutOfTheDock) {
    struct Case {
        std::initializer_list<char const*> nodes;
        int count;
        size_t segments;
    } const cases[] = {
        {{"yaw string 1", "yaw string 2", "yaw string 4"}, 4, 3},
        {{"yaw string 1", "yaw string 2"}, 0, 0},
        {{"yaw string 1", "yaw string 2"}, -3, 0},
        {{"yaw string 1", "yaw string 2", "yaw string 3"}, 2, 2},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.count);
        KbxRef<VskYawString> yaw = new VskYawString(&scene_);
        ASSERT_TRUE(yaw->initialize(model(c.nodes).c_str(), {0, 0, 0}, 0.1, c.count));
        EXPECT_EQ(yaw->segments_.size(), c.segments);
        EXPECT_FALSE(yaw->dockable_);
        EXPECT_TRUE(yaw->dock_transform_->getChildren().empty());
    }
    std::string const missing = dir_.file("missing.nyx");
    LogCapture log;
    KbxRef<VskYawString> yaw = new VskYawString(&scene_);
    EXPECT_FALSE(yaw->initialize(missing.c_str(), {0, 0, 0}, 0.1, 6));
    auto const lines = log.texts();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "VskYawString: couldn't open 3D model: " + missing), lines.end());
}

}  // namespace
