/*
 * Checks the flow an engine sees at its mounting point and the thrust a simple engine derives from
 * its rated power. The flow test compares engines at one position with and without wind. The
 * others write a small config file, initialize an engine from it and step it with the throttle set
 * by hand, then read force and propeller state straight from its fields.
 */
#include <cmath>
#include <string>

#include "AircraftDoubles.h"
#include "Amx.h"
#include "TestSupport.h"
#include "engines/VskSimpleEngine.h"

namespace flighttest {
namespace {

class VskEngineTest : public AircraftTest {
protected:
    vttest::TempDir dir_;
};

TEST_F(VskEngineTest, FlowAtTheEngineTakesTheWindAtItsPosition) {
    place(1000.0, 30.0, 0.5);
    ac_->omega_.set(0.1, 0.2, -0.3);
    VskSimpleEngine calm, windy;
    for (VskSimpleEngine* e : {&calm, &windy})
        e->initialize(AmxPoint3d(2.0, 0.5, -0.3));
    // Still air: the same as the point's velocity over ground.
    VskSimpleEngine ground;
    ground.initialize(AmxPoint3d(2.0, 0.5, -0.3));
    // The qualified call takes no atmosphere, so it gives the velocity over ground as the
    // reference for both engines.
    ground.VskForceGen::calcLocalState(*ac_);
    // Must run before the wind is set, since both engines read the same atmosphere.
    calm.calcLocalState(*ac_, module_.atmosphere_);
    EXPECT_NEAR((calm.v_local_ - ground.v_local_).length(), 0.0, 1e-12);
    EXPECT_NEAR(calm.speed_, ground.speed_, 1e-12);
    EXPECT_EQ(calm.rates_, ac_->omega_);
    // A wind from ahead adds to the flow.
    module_.atmosphere_.wind_.set(-10.0 * std::cos(0.5), -10.0 * std::sin(0.5), 0.0);
    windy.calcLocalState(*ac_, module_.atmosphere_);
    AmxVector3d const d = windy.v_local_ - ground.v_local_;
    EXPECT_NEAR(d.x, 10.0, 1e-6);
    EXPECT_NEAR(d.y, 0.0, 1e-6);
    EXPECT_NEAR(windy.speed2_, windy.v_local_.length2(), 1e-9);
}

TEST_F(VskEngineTest, SimpleEngineThrustFromRatedPower) {
    // The rating is given twice and the later value, 80, must win; the comment and the unknown key
    // do no harm.
    std::string const file = dir_.write("engine.cfg", "engine_hp = 50\n# comment\nengine_hp = 80\nother = 3\n");
    VskSimpleEngine e;
    ASSERT_TRUE(e.initialize(file.c_str(), *ac_));
    EXPECT_DOUBLE_EQ(e.engine_hp_, 80.0);

    struct Case {
        double tas, throttle;
        double thrust;  // N
        double prop_omega;
    };
    // At 30 m/s and full throttle this is 44000 * 0.5892 / 30, about 864 N. Thrust scales with
    // throttle, while the propeller speed already reaches 200 rad/s at 0.08.
    Case const cases[] = {
        {0.0, 1.0, 550.0 * 80.0 * (0.546 + 0.0144) / 10.0, 200.0},  // below 10 m/s taken as 10
        {30.0, 1.0, 550.0 * 80.0 * (0.546 + 0.00144 * 30.0) / 30.0, 200.0},
        {30.0, 0.5, 0.5 * 550.0 * 80.0 * (0.546 + 0.00144 * 30.0) / 30.0, 200.0},
        {30.0, 0.08, 0.08 * 550.0 * 80.0 * (0.546 + 0.00144 * 30.0) / 30.0, 200.0},
        {30.0, 0.04, 0.04 * 550.0 * 80.0 * (0.546 + 0.00144 * 30.0) / 30.0, 100.0},
        {30.0, 0.0, 0.0, 0.0},
    };
    for (Case const& c : cases) {
        ac_->tas_ = c.tas;
        controls_->throttle_ = c.throttle;
        e.timeStep(step_dt, *ac_, module_.atmosphere_);
        EXPECT_NEAR(e.force_.x, c.thrust, 1e-9) << c.tas << " " << c.throttle;
        EXPECT_DOUBLE_EQ(e.prop_omega_, c.prop_omega);
        EXPECT_EQ(e.force_.y, 0.0);
        EXPECT_EQ(e.moment_, AmxVector3d());
        EXPECT_EQ(e.power_, 0.0);
        EXPECT_FALSE(e.running_);
    }
    // The blade angle wraps once it passes a full turn.
    controls_->throttle_ = 1.0;
    // At 200 rad/s the hundred steps cover many turns, so a missing wrap would break the upper
    // bound.
    for (int i = 0; i < 100; ++i) {
        e.timeStep(step_dt, *ac_, module_.atmosphere_);
        EXPECT_GE(e.prop_angle_, 0.0);
        EXPECT_LE(e.prop_angle_, Amx::twopi);
    }
}

TEST_F(VskEngineTest, SimpleEngineWithoutPowerOnlyTurnsItsPropeller) {
    // The last rating overflows a double; like an absent or zero one it must yield no thrust, not
    // an infinite force.
    for (char const* text : {"# nothing\n", "engine_hp = 0\n", "engine_hp = 1e999\n"}) {
        VskSimpleEngine e;
        vttest::StderrCapture err;
        ASSERT_TRUE(e.initialize(dir_.write("engine.cfg", text).c_str(), *ac_));
        controls_->throttle_ = 0.5;
        e.timeStep(step_dt, *ac_, module_.atmosphere_);
        EXPECT_EQ(e.force_.x, 0.0) << text;
        EXPECT_DOUBLE_EQ(e.prop_omega_, 200.0);
        EXPECT_GT(e.prop_angle_, 0.0);
    }
    VskSimpleEngine e;
    vttest::StderrCapture err;
    // Unlike a file without a rating, a missing file makes initialization fail.
    EXPECT_FALSE(e.initialize(dir_.file("missing.cfg").c_str(), *ac_));
    EXPECT_EQ(err.text(), "couldn't open config file\n");
}

}  // namespace
}  // namespace flighttest
