/*
 * Checks the arithmetic that force generators share: the velocity of an attachment point on a
 * turning body, and the moment of a force acting there. A generator is given its point first,
 * because both results are cross products with that offset from the centre of gravity. The last
 * test constructs a hook and two stub models and reads their starting values.
 */
#include <gtest/gtest.h>

#include "VskAircraftState.h"
#include "VskForceGen.h"
#include "aero/VskAeroModel.h"
#include "engines/VskEngineModel.h"
#include "hooks/VskTowHook.h"

namespace {

// The expected values are v + omega x point: for the right wing, 10 - 1 * 2 = 8 along x.
TEST(VskForceGenTest, PointVelocityAddsTheRotation) {
    struct Case {
        AmxPoint3d point;
        AmxVector3d v, omega, expected;
    } const cases[] = {
        {{0, 2, 0}, {10, 0, 0}, {0, 0, 1}, {8, 0, 0}},    // right wing in a right yaw
        {{0, -2, 0}, {10, 0, 0}, {0, 0, 1}, {12, 0, 0}},  // left wing
        {{-5, 0, 0}, {30, 0, 1}, {0, 0.2, 0}, {30, 0, 2}},  // tail in a pull-up moves down
        {{1, 2, 3}, {0, 0, 0}, {0.1, 0.2, 0.3}, {0.2 * 3 - 0.3 * 2, 0.3 * 1 - 0.1 * 3, 0.1 * 2 - 0.2 * 1}},
    };
    for (auto const& c : cases) {
        // A new generator for each case, or the zero check on speed_ would see the previous case's
        // speed.
        VskForceGen g;
        g.initialize(c.point);
        g.calcVelocity(c.v, c.omega);
        EXPECT_NEAR(g.v_local_.x, c.expected.x, 1e-12);
        EXPECT_NEAR(g.v_local_.y, c.expected.y, 1e-12);
        EXPECT_NEAR(g.v_local_.z, c.expected.z, 1e-12);
        EXPECT_EQ(g.speed_, 0.0);  // not updated by calcVelocity
        g.calcAbsVelocity();
        EXPECT_NEAR(g.speed_, c.expected.length(), 1e-12);
        EXPECT_NEAR(g.speed2_, c.expected.length2(), 1e-12);
    }
}

TEST(VskForceGenTest, LocalStateUsesTheGroundVelocityOfTheState) {
    VskAircraftState s;
    s.v_body_.set(20, 0, 0);
    // A decoy: had the air velocity been used, x would be 99 - 2 = 97 instead of 20 - 2 = 18.
    s.v_air_.set(99, 99, 99);
    s.omega_.set(0, 0, 1);
    VskForceGen g;
    g.initialize(AmxPoint3d(0, 2, 0));
    g.calcLocalState(s);
    EXPECT_EQ(g.v_local_, AmxVector3d(18, 0, 0));
    EXPECT_EQ(g.speed_, 18.0);
    EXPECT_EQ(g.rates_, AmxVector3d());
}

TEST(VskForceGenTest, MomentOfLiftOnTheRightWingRollsLeft) {
    VskForceGen g;
    g.initialize(AmxPoint3d(0, 1, 0));
    g.force_.set(0, 0, -100);
    g.calcMoments();
    EXPECT_EQ(g.moment_, AmxVector3d(-100, 0, 0));
    // Lift ahead of the centre of gravity pitches the nose up.
    g.initialize(AmxPoint3d(2, 0, 0));
    // force_ must survive the second initialize: 2 m ahead times 100 N up gives the pitch moment
    // of 200.
    g.calcMoments();
    EXPECT_EQ(g.moment_, AmxVector3d(0, 200, 0));
}

class NullAero : public VskAeroModel {
public:
    void timeStep(double, VskAircraft&, VskAtmosphere const&) override {}
    bool initialize(char const*, VskAircraft&) override { return true; }
};

class NullEngine : public VskEngineModel {
public:
    void timeStep(double, VskAircraft const&, VskAtmosphere const&) override {}
    bool initialize(char const*, VskAircraft&) override { return true; }
};

TEST(VskForceGenTest, NewGeneratorsAreAtRest) {
    VskTowHook hook;
    EXPECT_FALSE(hook.attached_);
    EXPECT_EQ(hook.force_, AmxVector3d());
    EXPECT_EQ(hook.moment_, AmxVector3d());
    EXPECT_EQ(hook.rope_dir_, AmxVector3d());
    EXPECT_EQ(hook.point_, AmxPoint3d());

    NullAero aero;
    EXPECT_EQ(aero.getForceVisual(nullptr), nullptr);
    EXPECT_EQ(aero.force_, AmxVector3d());
    EXPECT_FALSE(aero.aero_coordinate_system_);

    NullEngine engine;
    // The cast is needed because the two-argument initialize of NullEngine hides the one that
    // takes a point.
    static_cast<VskForceGen&>(engine).initialize(AmxPoint3d(1, 0, 0));
    EXPECT_EQ(engine.point_, AmxPoint3d(1, 0, 0));
    EXPECT_TRUE(engine.stowed_);
    EXPECT_FALSE(engine.running_);
    EXPECT_EQ(engine.charge_, 1.0);
    EXPECT_EQ(engine.slipstream_filter_.tau_, 1.0);
}

}  // namespace
