// The pilot's g-stress: where steady loads settle it, how fast it moves
// and recovers, and that it stays within its limits.

#include <cmath>

#include <gtest/gtest.h>

#include "FakeFlightModule.h"
#include "FakeSimulation.h"
#include "TestSupport.h"
#include "VskAircraft.h"
#include "VskHumanPilot.h"

namespace {

double constexpr dt = 0.02;

void hold(VskHumanPilot& p, double n, double seconds) {
    for (int i = 0; i < static_cast<int>(std::lround(seconds / dt)); ++i) p.step(dt, n);
}

TEST(HumanPilot, SteadyLoadsSettleTheStressAndBlackout) {
    struct Case {
        double n;
        double stress;
        double blackout;
    } const cases[] = {
        {1.0, 0.0, 0.0},    // level flight
        {3.0, 0.0, 0.0},    // up to 3 g only recovery
        {0.0, 0.0, 0.0},    // down to 0 g likewise
        {5.0, -0.4, 0.0},   // 0.015 * 4 = 0.15 * 0.4: never past -0.5
        {6.0, -0.9, 0.4},   // black-out
        {-3.0, 0.9, -0.4},  // red-out
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.n);
        VskHumanPilot p;
        hold(p, c.n, 120.0);
        EXPECT_NEAR(p.stress_, c.stress, 1e-3);
        EXPECT_NEAR(p.blackout_level_, c.blackout, 1e-3);
        EXPECT_EQ(p.awareness_level_, 1.0);
    }
}

TEST(HumanPilot, StressMovesAtItsRateRecoversAndStaysWithinLimits) {
    VskHumanPilot p;
    p.step(1.0, 5.0);
    EXPECT_NEAR(p.stress_, -0.06, 1e-12) << "5 g from rest: -0.06 per second at first";

    // Recovery between 0 and 3 g: time constant 1/0.3 s.
    VskHumanPilot r;
    r.stress_ = 1.0;
    hold(r, 2.0, 10.0 / 3.0);
    EXPECT_NEAR(r.stress_, std::exp(-1.0), 0.01);

    // Far beyond any real load the stress still ends at its limit.
    VskHumanPilot hard;
    for (double n : {40.0, -40.0}) {
        hold(hard, n, 30.0);
        EXPECT_EQ(std::fabs(hard.stress_), 2.0);
        EXPECT_EQ(std::fabs(hard.blackout_level_), 1.5);
    }
    // Between +-0.5 the blackout level keeps its last value.
    VskHumanPilot keep;
    keep.blackout_level_ = 0.01;
    keep.stress_ = 0.2;
    keep.step(dt, 1.0);
    EXPECT_EQ(keep.blackout_level_, 0.01);
    // A broken load leaves the state alone.
    keep.step(dt, std::nan(""));
    EXPECT_TRUE(std::isfinite(keep.stress_));
}

TEST(HumanPilot, ReadsTheLoadOfItsAircraft) {
    vttest::FakeSimulation sim;
    vttest::FakeFlightModule module{sim};
    VskAircraft aircraft;  // not simulated: level-flight load
    VskHumanPilot p;
    vttest::StderrCapture capture;
    EXPECT_TRUE(p.initialize());
    EXPECT_EQ(capture.text(), "VskHumanPilot: Initializing \n");
    p.stress_ = 1.0;
    p.timeStep(1.0, aircraft, module);
    EXPECT_NEAR(p.stress_, 0.7, 1e-12) << "1 g: recovery only";
}

}  // namespace
