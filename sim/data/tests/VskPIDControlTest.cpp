#include <cmath>

#include <gtest/gtest.h>

#include "control/VskFilter.h"
#include "control/VskPIDControl.h"

namespace {

VskPIDControl pOnly(double kp) {
    VskPIDControl pid;
    pid.kp_ = kp;
    pid.use_i_ = false;
    pid.use_d_ = false;
    pid.u_max_ = 100.0;
    pid.u_min_ = -100.0;
    return pid;
}

TEST(VskPIDControlTest, ConstructionAndReset) {
    VskPIDControl pid;
    EXPECT_EQ(pid.d_filter_.tau_, 0.0025);
    EXPECT_EQ(pid.kp_, 1.0);
    EXPECT_EQ(pid.u_max_, 1.0);
    EXPECT_EQ(pid.u_min_, -1.0);
    pid.eval(0.5, 0.1, 0.0, 0.02);
    pid.kp_ = 3.0;
    pid.reset();
    EXPECT_EQ(pid.accum_, 0.0);
    EXPECT_EQ(pid.last_error_, 0.0);
    EXPECT_EQ(pid.d_curr_, 0.0);
    EXPECT_EQ(pid.d_filter_.value_, 0.0);
    EXPECT_EQ(pid.kp_, 3.0);
    pid.setPrevU(0.4);
    EXPECT_EQ(pid.accum_, 0.4);
}

TEST(VskPIDControlTest, PositionalTerms) {
    // P with set-point weight.
    VskPIDControl p = pOnly(2.0);
    p.b_weight_ = 0.5;
    EXPECT_DOUBLE_EQ(p.eval(4.0, 1.0, 0.25, 0.1), 2.0 * (0.5 * 4.0 - 1.0) + 0.25);
    EXPECT_DOUBLE_EQ(p.last_error_, 1.0);
    EXPECT_DOUBLE_EQ(p.last_bias_, 0.25);

    // I alone: a constant error integrates linearly, dt·kp/ti per step.
    VskPIDControl i = pOnly(2.0);
    i.use_p_ = false;
    i.use_i_ = true;
    i.ti_ = 4.0;
    for (int n = 1; n <= 10; ++n) EXPECT_NEAR(i.eval(1.0, 0.0, 0.0, 0.1), n * 0.1 * 2.0 / 4.0, 1e-12);

    // D alone on a ramp of the measurement: kp·td times the filtered slope.
    VskPIDControl d = pOnly(1.0);
    d.use_p_ = false;
    d.use_d_ = true;
    d.td_ = 0.5;
    double u = 0.0;
    for (int n = 1; n <= 200; ++n) u = d.eval(0.0, 0.01 * n * 3.0, 0.0, 0.01);
    EXPECT_NEAR(u, -0.5 * 3.0, 1e-6);
}

TEST(VskPIDControlTest, PositionalAntiWindup) {
    VskPIDControl pid = pOnly(1.0);
    pid.use_i_ = true;
    pid.u_max_ = 1.0;
    pid.u_min_ = -1.0;
    pid.accum_ = 0.2;
    // Saturated: the output is the limit and the integral stays.
    EXPECT_EQ(pid.eval(5.0, 0.0, 0.0, 0.1), 1.0);
    EXPECT_EQ(pid.accum_, 0.2);
    EXPECT_EQ(pid.eval(-5.0, 0.0, 0.0, 0.1), -1.0);
    EXPECT_EQ(pid.accum_, 0.2);
    // Inside the limits again: the integral moves on from where it stopped.
    EXPECT_DOUBLE_EQ(pid.eval(0.5, 0.0, 0.0, 0.1), 0.5 + 0.2 + 0.05);
    EXPECT_DOUBLE_EQ(pid.accum_, 0.25);
}

TEST(VskPIDControlTest, PositionalStoresIntegralAtTheLimit) {
    VskPIDControl pid = pOnly(1.0);
    pid.use_p_ = false;
    pid.use_i_ = true;
    pid.u_max_ = 0.5;
    pid.accum_ = 0.25;
    EXPECT_EQ(pid.eval(1.0, 0.0, 0.0, 0.25), 0.5);
    EXPECT_EQ(pid.accum_, 0.5);
}

TEST(VskPIDControlTest, ClosedLoopReachesTheSetPoint) {
    // PI on a first-order plant: no steady-state error, output within limits.
    VskPIDControl pid;
    pid.kp_ = 2.0;
    pid.ti_ = 0.5;
    pid.td_ = 0.0;
    pid.u_max_ = 5.0;
    pid.u_min_ = -5.0;
    VskFilter plant;
    plant.tau_ = 1.0;
    double const dt = 0.01;
    for (int n = 0; n < 3000; ++n) {
        double const u = pid.eval(2.0, plant.value_, 0.0, dt);
        EXPECT_LE(u, 5.0);
        EXPECT_GE(u, -5.0);
        plant.eval(u, dt);
    }
    EXPECT_NEAR(plant.value_, 2.0, 1e-3);
}

TEST(VskPIDControlTest, IncrementalForm) {
    VskPIDControl pid;
    pid.use_d_ = false;
    pid.kp_ = 1.0;
    pid.ti_ = 1.0;
    pid.setPrevU(0.1);
    // du = kp·(e - last e) + dt·kp/ti·e = 0.2 + 0.02
    EXPECT_DOUBLE_EQ(pid.advEval(0.2, 0.1, 123.0, 0.1), 0.1 + 0.22);
    EXPECT_DOUBLE_EQ(pid.last_error_, 0.2);
    // An increment that would carry the current output past a limit is dropped whole.
    EXPECT_DOUBLE_EQ(pid.advEval(1.0, 0.9, 0.0, 0.1), 0.32);
    EXPECT_DOUBLE_EQ(pid.accum_, 0.32);
    EXPECT_DOUBLE_EQ(pid.advEval(-2.0, -0.5, 0.0, 0.1), 0.32);
}

// Started on an error that is already there, the incremental form sees no
// step: only the integral moves the output, where a plain start makes the
// proportional and derivative terms jump by the whole error.
TEST(VskPIDControlTest, IncrementalStartOnAnErrorAlreadyThere) {
    VskPIDControl pid;
    pid.kp_ = 4.0;
    pid.ti_ = 10.0;
    pid.td_ = 1.0;
    pid.startIncremental(0.4, 0.1);
    // du = dt·kp/ti·e = 0.02·0.4·0.1
    EXPECT_NEAR(pid.advEval(0.1, 0.4, 0.0, 0.02), 0.4 + 0.0008, 1e-12);
    EXPECT_NEAR(pid.advEval(0.1, pid.accum_, 0.0, 0.02), 0.4 + 0.0016, 1e-12);

    VskPIDControl plain = pid;
    plain.setPrevU(0.4);
    EXPECT_DOUBLE_EQ(plain.advEval(0.1, 0.4, 0.0, 0.02), 0.4) << "the kick is past the limit: dropped whole";
}

TEST(VskPIDControlTest, ZeroStepOrIntegralTimeGivesNoNaN) {
    struct Case {
        double dt, ti;
    } cases[] = {{0.0, 1.0}, {0.02, 0.0}, {0.0, 0.0}, {-0.02, 1.0}};
    for (Case const& c : cases) {
        VskPIDControl pid;
        pid.ti_ = c.ti;
        pid.u_max_ = 10.0;
        pid.u_min_ = -10.0;
        for (int n = 0; n < 3; ++n) {
            double const u = pid.eval(1.0, 0.5 * n, 0.0, c.dt);
            EXPECT_TRUE(std::isfinite(u)) << c.dt << " " << c.ti;
            EXPECT_TRUE(std::isfinite(pid.accum_));
        }
        VskPIDControl inc;
        inc.ti_ = c.ti;
        for (int n = 0; n < 3; ++n) EXPECT_TRUE(std::isfinite(inc.advEval(0.3 * n, 0.0, 0.0, c.dt)));
        // Proportional action still works without a usable step.
        VskPIDControl p = pOnly(2.0);
        EXPECT_DOUBLE_EQ(p.eval(1.0, 0.0, 0.0, c.dt), 2.0);
    }
}

}  // namespace
