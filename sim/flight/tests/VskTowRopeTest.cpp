// The aerotow rope's tension, its break, its drawn shape, and the wing
// holder that keeps a standing glider level, on bare aircraft placed by hand.

#include <cmath>

#include <gtest/gtest.h>

#include "Amx.h"
#include "TestSupport.h"
#include "VskAircraft.h"
#include "VskAircraftConfig.h"
#include "hooks/VskTowHook.h"
#include "launch/VskAerotow.h"
#include "launch/VskCableShape.h"
#include "launch/VskTowRope.h"

namespace {

double constexpr dt = 0.02;
double constexpr half_rope_weight = 0.5 * 5.0 * 9.80665;  // N

// Both heading north at 1000 m, the glider gap metres behind the tug, hooks
// at the cg.
struct Pair : ::testing::Test {
    VskAircraft tug, glider;
    VskTowRope rope;

    Pair() {
        for (VskAircraft* a : {&tug, &glider}) {
            a->config_->tow_hook_pos_ = AmxPoint3d(0.0, 0.0, 0.0);
            a->tow_hook_ = new VskTowHook;
            a->tow_hook_->initialize(AmxPoint3d(0.0, 0.0, 0.0));
            a->tow_hook_->attached_ = true;
        }
        rope.rest_length_ = 40.0;
        place(tug, 0.0);
    }
    static void place(VskAircraft& a, double north) {
        double const lat = 47.0 + north / 6378000.0 * Amx::rad_to_deg;
        a.setPosition(lat, 8.0, 1000.0);
        a.updateEarthToLocal(lat, 8.0);
        a.setRotations(0.0, 0.0, 0.0);
    }
    void gap(double metres) { place(glider, -metres); }
};

TEST_F(Pair, SlackRopePullsWithHalfItsWeight) {
    gap(30.0);
    rope.timeStep(dt, tug, glider);
    EXPECT_NEAR(glider.tow_hook_->force_.length(), half_rope_weight, 1e-9);
    EXPECT_NEAR(half_rope_weight, 24.516625, 1e-9);
    EXPECT_GT(glider.tow_hook_->force_.x, 0.0) << "the glider is pulled forward";
    EXPECT_LT(tug.tow_hook_->force_.x, 0.0) << "the tug backward";
    EXPECT_EQ(rope.prev_stretch_, 0.0);
    EXPECT_NEAR(glider.tow_hook_->rope_dir_.x, -1.0, 1e-6) << "tug axes, toward the glider";
}

TEST_F(Pair, StretchPullsWithSpringAndGrowingStretchWithDamping) {
    rope.stiffness_ = 2000.0;
    rope.damping_ = 2000.0;
    rope.force_filter_.tau_ = 0.0;  // no lag: the step's force as it is
    gap(41.0);
    rope.timeStep(dt, tug, glider);
    // A stretch of about 1 m grown from 0 in one step: spring plus damping.
    double const s1 = rope.prev_stretch_;
    EXPECT_NEAR(s1, 1.0, 0.01);
    EXPECT_NEAR(rope.tension_, 2000.0 * s1 + 2000.0 * s1 / dt + half_rope_weight, 1e-6);
    gap(40.5);
    rope.timeStep(dt, tug, glider);
    double const s2 = rope.prev_stretch_;
    EXPECT_NEAR(s2, 0.5, 0.01);
    EXPECT_NEAR(rope.tension_, 2000.0 * s2 + half_rope_weight, 1e-6) << "a shrinking stretch: spring only";
}

TEST_F(Pair, OverTensionBreaksTheRopeAndStillApplies) {
    rope.stiffness_ = 20000.0;
    rope.break_force_ = 30000.0;
    rope.force_filter_.tau_ = 0.0;
    gap(42.0);
    rope.prev_stretch_ = 2.0;
    vttest::StderrCapture err;
    rope.timeStep(dt, tug, glider);
    std::string const text = err.text();
    EXPECT_TRUE(rope.broken_);
    EXPECT_EQ(text.rfind("*** LINE BREAK (F = ", 0), 0u) << text;
    EXPECT_NE(text.find(" tp_f_rope = "), std::string::npos);
    EXPECT_GT(glider.tow_hook_->force_.x, 30000.0);
}

TEST_F(Pair, MissingHookIsReportedAndNothingChanges) {
    delete glider.tow_hook_;
    glider.tow_hook_ = nullptr;
    gap(45.0);
    vttest::StderrCapture err;
    rope.timeStep(dt, tug, glider);
    EXPECT_EQ(err.text(), "VskTowRope:157: failed assertion `towplane.towHook() && glider.towHook()'\n");
    EXPECT_EQ(tug.tow_hook_->force_.length(), 0.0);
}

TEST(CableShape, SagsByHalfTheSlackOrRunsStraight) {
    std::vector<AmxPoint3f> points(11);
    AmxVector3d const up(0.0, 0.0, 1.0);
    AmxPoint3d const a(0.0, 0.0, 0.0), b(30.0, 0.0, 0.0);
    ASSERT_EQ(buildCableShape(a, b, 40.0, up, 10, points), 11);
    EXPECT_NEAR(points[5].z, -5.0, 1e-5) << "middle: half the 10 m slack";
    EXPECT_NEAR(points[0].z, 0.0, 1e-6);
    EXPECT_NEAR(points[10].x, 30.0, 1e-6);
    EXPECT_EQ(buildCableShape(a, b, 30.0, up, 10, points), 2) << "ends exactly the length apart";
    EXPECT_EQ(buildCableShape(a, b, 20.0, up, 10, points), 2);
}

TEST(WingHolder, LevelsTheStandingGliderAndLetsGoOnceItRolls) {
    VskAircraft glider;
    VskWingHolder holder;
    glider.v_abs_ = 2.9;
    // The right wing drops over a second.
    for (int i = 1; i <= 50; ++i) {
        glider.roll_ = 0.002 * i;
        holder.update(dt, glider);
    }
    EXPECT_LT(glider.ext_moment_.x, 0.0) << "rolls it left";
    EXPECT_TRUE(holder.holding_);

    // At 3 m/s the holder lets go: no roll moment stays on the flying glider.
    glider.v_abs_ = 3.0;
    holder.update(dt, glider);
    EXPECT_EQ(glider.ext_moment_.length(), 0.0);
    glider.v_abs_ = 40.0;
    glider.ext_moment_.set(0.0, 5.0, 0.0);  // someone else's moment stays
    holder.update(dt, glider);
    EXPECT_EQ(glider.ext_moment_.y, 5.0);

    // The end of the launch while still standing lets go too.
    VskAerotow tow;
    glider.v_abs_ = 0.5;
    for (int i = 1; i <= 50; ++i) {
        glider.roll_ = -0.002 * i;
        tow.holder_.update(dt, glider);
    }
    EXPECT_NE(glider.ext_moment_.x, 0.0);
    tow.end(glider);
    EXPECT_EQ(glider.ext_moment_.length(), 0.0);
}

}  // namespace
