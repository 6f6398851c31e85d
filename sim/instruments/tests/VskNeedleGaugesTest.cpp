// The variometer and the turn and slip indicator on small models with
// their needle nodes: what they show for the viewed aircraft, and the
// models they refuse.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Amx.h"
#include "FakeFlightView.h"
#include "InstrumentFixtures.h"
#include "LogCapture.h"
#include "NyxLinearControl.h"
#include "NyxScene.h"
#include "VskAircraft.h"
#include "gauges/VskTurnSlipIndicator.h"
#include "gauges/VskVariometer.h"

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

}  // namespace
