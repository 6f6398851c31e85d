#include <cmath>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "Amx.h"
#include "TestSupport.h"
#include "control/VskFilter.h"
#include "control/VskInertiaFilter.h"

namespace {

TEST(VskFilterTest, StepResponseFollowsTheFirstOrderLag) {
    for (double tau : {0.5, 1.0, 4.0}) {
        VskFilter f;
        f.tau_ = tau;
        double const dt = 1e-4;
        double t = 0.0;
        while (t < 3.0 * tau - dt / 2) {
            f.eval(1.0, dt);
            t += dt;
            // Implicit Euler of a lag: 1 - (1 + dt/tau)^-n, close to 1 - e^(-t/tau).
            EXPECT_NEAR(f.value_, 1.0 - std::exp(-t / tau), 1e-4);
        }
        double const n = std::round(t / dt);
        EXPECT_NEAR(f.value_, 1.0 - std::pow(1.0 + dt / tau, -n), 1e-10);
    }
}

TEST(VskFilterTest, SingleSteps) {
    VskFilter f;
    f.value_ = 2.0;
    EXPECT_DOUBLE_EQ(f.eval(10.0, 1.0), 6.0);  // dt = tau: half way
    EXPECT_DOUBLE_EQ(f.eval(-3.0, 0.0), 6.0);  // no time, no change
    EXPECT_DOUBLE_EQ(f.eval(-3.0, -0.5), 6.0);
}

TEST(VskFilterTest, ZeroTimeConstantPassesTheInputThrough) {
    for (double tau : {0.0, -1.0}) {
        VskFilter f;
        f.tau_ = tau;
        EXPECT_EQ(f.eval(3.5, 0.02), 3.5);
        EXPECT_EQ(f.eval(-1.0, 0.0), -1.0);
        EXPECT_FALSE(std::isnan(f.value_));
    }
}

TEST(VskInertiaFilterTest, AtRestOnTheTargetStaysThere) {
    VskInertiaFilter f;
    f.reset(3.0);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(f.eval(3.0, 0.1), 3.0);
    EXPECT_EQ(f.velocity_, 0.0);
}

TEST(VskInertiaFilterTest, AcceleratesCruisesBrakesAndStopsOnTheTarget) {
    VskInertiaFilter f;
    f.max_accel_ = 2.0;
    f.max_speed_ = 1.0;
    double const dt = 0.01;
    double prev = 0.0;
    double approach_speed = 0.0;
    bool cruised = false;
    int steps = 0;
    while (f.position_ != 10.0 && steps < 100000) {
        double const v_before = f.velocity_;
        double const p = f.eval(10.0, dt);
        ++steps;
        EXPECT_GE(p, prev);  // never moves back
        EXPECT_LE(p, 10.0);  // never passes the target
        EXPECT_LE(f.velocity_, f.max_speed_ + f.max_accel_ * dt + 1e-12);
        if (p != 10.0) {
            EXPECT_LE(std::fabs(f.velocity_ - v_before), f.max_accel_ * dt + 1e-12);
        } else {
            approach_speed = v_before;
        }
        if (std::fabs(f.velocity_ - 1.0) < 1e-9 && p > 2.0 && p < 8.0) cruised = true;
        prev = p;
    }
    EXPECT_EQ(f.position_, 10.0);
    EXPECT_EQ(f.velocity_, 0.0);
    EXPECT_TRUE(cruised);
    // It braked before arriving, close to a trapezoid of 10 m at 1 m/s plus
    // the half second the two ramps cost.
    EXPECT_LT(approach_speed, 0.2);
    EXPECT_NEAR(steps * dt, 10.0 + 0.5, 0.2);
}

TEST(VskInertiaFilterTest, VelocityAboveTheLimitIsCutWithoutAcceleration) {
    VskInertiaFilter f;
    f.velocity_ = 5.0;
    f.max_speed_ = 1.0;
    f.eval(100.0, 0.1);
    EXPECT_DOUBLE_EQ(f.velocity_, 1.0);
    EXPECT_DOUBLE_EQ(f.position_, 0.1);
}

TEST(VskInertiaFilterTest, WrappedAnglesTakeTheShortWay) {
    VskInertiaFilter f;
    f.wrap_angle_ = true;
    f.use_degrees_ = true;
    f.max_speed_ = 100.0;
    f.max_accel_ = 1000.0;
    f.reset(170.0);
    // -170 is taken as 190: the output moves up through 180.
    double const p = f.eval(-170.0, 0.01);
    EXPECT_GT(p, 170.0);
    for (int i = 0; i < 100; ++i) f.eval(-170.0, 0.01);
    EXPECT_NEAR(f.position_, -170.0, 1e-9);

    // A stored output beyond the half turn is brought back by whole turns
    // (after the target was wrapped against the old output).
    VskInertiaFilter g;
    g.wrap_angle_ = true;
    g.reset(Amx::twopi + 0.5);  // radians
    g.eval(0.5, 0.001);
    EXPECT_NEAR(g.position_, 0.5, 1e-4);

    // A huge angle does not keep the step spinning.
    VskInertiaFilter h;
    h.wrap_angle_ = true;
    h.use_degrees_ = true;
    h.reset(1e300);
    double const q = h.eval(10.0, 0.01);
    EXPECT_TRUE(std::isfinite(q));
    EXPECT_LE(std::fabs(q), 180.0);
}

TEST(VskInertiaFilterTest, ZeroAccelerationGivesNoNaN) {
    VskInertiaFilter f;
    f.max_accel_ = 0.0;
    f.velocity_ = 0.5;
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(std::isnan(f.eval(1.0, 0.1)));
    f.velocity_ = 0.0;
    EXPECT_FALSE(std::isnan(f.eval(1.0, 0.1)));
}

TEST(VskInertiaFilterTest, DebugLineNamesEachStage) {
    VskInertiaFilter f;
    f.debug_ = true;
    vttest::StderrCapture err;
    f.eval(1.0, 0.1);
    std::string const text = err.text();
    for (char const* label : {" trgt=1", " a=9.81", " v=0", " vmax=1", " a2=", " v2=", " dx=1", " bx=0", " a3=",
                              " p=", " p2="})
        EXPECT_NE(text.find(label), std::string::npos) << label << " in " << text;
    EXPECT_EQ(text.back(), '\n');
}

}  // namespace
