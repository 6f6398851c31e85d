// The flight module's arithmetic: daylight, simulated time, physics steps,
// start-gate notices and the depth range.

#include <gtest/gtest.h>

#include <limits>

#include <cmath>
#include <string>
#include <vector>

#include "flight/VskFlightModule.h"
#include "setup/VskFlightRules.h"
#include "VskSimClock.h"

namespace {

TEST(SunLight, LevelsByElevation) {
    struct Case {
        double elevation;
        float level, ambient, flare;
    };
    Case const cases[] = {
        {90.0, 1.0f, 0.2f, 1.0f}, {2.0, 1.0f, 0.2f, 1.0f},   {1.0, 0.95f, 0.19f, 0.5f},
        {0.0, 0.9f, 0.18f, 0.0f}, {-8.0, 0.5f, 0.1f, 0.0f}, {-16.0, 0.1f, 0.02f, 0.0f},
        {-60.0, 0.1f, 0.02f, 0.0f},
    };
    for (Case const& c : cases) {
        Vsk::SunLight const s = Vsk::sunLight(c.elevation);
        EXPECT_NEAR(s.level, c.level, 1e-6) << c.elevation;
        EXPECT_NEAR(s.ambient, c.ambient, 1e-6) << c.elevation;
        EXPECT_NEAR(s.flare, c.flare, 1e-6) << c.elevation;
    }
    // Down is positive: a sun below the horizon has a negative elevation.
    EXPECT_NEAR(Vsk::sunElevation(-1.0), 90.0, 1e-9);
    EXPECT_NEAR(Vsk::sunElevation(std::sin(10.0 * M_PI / 180.0)), -10.0, 1e-9);
}

TEST(SimTime, ClockTimeAndDayOfYear) {
    EXPECT_EQ(Vsk::simTimeOf(14, 30, 59), 52259000u);
    EXPECT_EQ(Vsk::simTimeOf(0, 0, 0), 0u);
    EXPECT_EQ(Vsk::dayOfYear(6, 15), 165);  // months of 30 days
    EXPECT_EQ(Vsk::dayOfYear(1, 1), 1);

    // The flight module's setTime: date kept, milliseconds of the whole
    // seconds, without a scene.
    VskFlightModule module(nullptr);
    module.setTime(6, 15, 14, 30, 59);
    EXPECT_EQ(Vsk::sim_time, 52259000u);
    EXPECT_EQ(module.day_, 15);
    EXPECT_EQ(module.month_, 6);
    EXPECT_DOUBLE_EQ(module.clock_.time_of_day_, 52259.0);
}

TEST(PhysicsSteps, WholeStepsRunAndTheRestCarries) {
    double const step = 0.02;
    // A frame of 0.05 s: 2 steps, 0.01 s carried; then 0.015 s: 1 step, 0.005 s.
    Vsk::PhysicsSteps p = Vsk::splitPhysics(0.0, 0.05, step);
    EXPECT_EQ(p.count, 2);
    EXPECT_NEAR(p.remainder, 0.01, 1e-12);
    p = Vsk::splitPhysics(p.remainder, 0.015, step);
    EXPECT_EQ(p.count, 1);
    EXPECT_NEAR(p.remainder, 0.005, 1e-12);
    // Time scale 4 at 60 frames per second: 1/15 s, 3 steps.
    p = Vsk::splitPhysics(0.0, 4.0 / 60.0, step);
    EXPECT_EQ(p.count, 3);
    EXPECT_NEAR(p.remainder, 4.0 / 60.0 - 0.06, 1e-12);
    // Nothing is lost over many frames: one simulated minute at 60 fps is
    // 3000 steps whatever the frame length's rounding.
    double rest = 0.0;
    long total = 0;
    for (int i = 0; i < 3600; ++i) {
        p = Vsk::splitPhysics(rest, 1.0 / 60.0, step);
        total += p.count;
        rest = p.remainder;
    }
    EXPECT_EQ(total, 3000);
    EXPECT_LT(rest, step);
    // Bad frame times run nothing.
    EXPECT_EQ(Vsk::splitPhysics(0.0, -1.0, step).count, 0);
    EXPECT_EQ(Vsk::splitPhysics(0.0, NAN, step).count, 0);
}

TEST(SimTime, MillisecondsCarriedOverFrames) {
    // At 60 frames per second truncated frames would lose 4 % of the time;
    // the clock carries the fractions.
    VskClock clock;
    Vsk::sim_time = 0;
    for (int i = 0; i < 60 * 60; ++i) clock.advanceSimTime(1.0 / 60.0);
    EXPECT_NEAR(static_cast<double>(Vsk::sim_time), 60000.0, 1.0);
}

// The notices of a gate over a run of simulated seconds.
std::vector<std::string> gateNotices(int start, int end, int open_time, bool race) {
    Vsk::StartGate gate;
    std::vector<std::string> out;
    for (int t = start; t <= end && !gate.open; ++t) {
        Vsk::GateNotice const n = Vsk::checkStartGate(gate, static_cast<std::uint32_t>(t) * 1000u, open_time, race);
        if (!n.text.empty()) out.push_back(std::to_string(open_time - t) + " " + n.text);
    }
    return out;
}

TEST(StartGate, NoticesOfAPlainGateAndARace) {
    int const open = 50000;
    EXPECT_EQ(gateNotices(open - 200, open + 5, open, false),
              (std::vector<std::string>{"180 The start gate will open in 3 minutes!",
                                        "60 The start gate will open in 60 seconds!", "0 The start gate is open!"}));
    // Begun 30 s before the opening: the 60-second notice at once, never
    // the 3-minute one.
    EXPECT_EQ(gateNotices(open - 30, open, open, false),
              (std::vector<std::string>{"30 The start gate will open in 60 seconds!", "0 The start gate is open!"}));
    std::vector<std::string> race = gateNotices(open - 100, open, open, true);
    ASSERT_EQ(race.size(), 14u);
    EXPECT_EQ(race[0], "100 The start gate will open in 3 minutes!");
    EXPECT_EQ(race[1], "60 The start gate will open in 60 seconds!");
    EXPECT_EQ(race[2], "11 Race Start in 11 seconds");
    EXPECT_EQ(race[12], "1 Race Start in 1 seconds");
    EXPECT_EQ(race[13], "0 The race has started!");
}

TEST(DepthRange, FarAndNearPlanes) {
    EXPECT_NEAR(Vsk::farPlane(1000.0, 60000.0, false), 60000.0, 1e-9);
    EXPECT_NEAR(Vsk::farPlane(1000.0, 100000.0, false), 79869.0, 1.0);
    EXPECT_DOUBLE_EQ(Vsk::farPlane(0.0, 100000.0, false), 20100.0);  // h raised to 50 m
    EXPECT_DOUBLE_EQ(Vsk::farPlane(1000.0, 5000.0, false), 20100.0);
    EXPECT_NEAR(Vsk::farPlane(1000.0, 5000.0, true), 79869.0, 1.0);  // overview: no visibility limit
    EXPECT_DOUBLE_EQ(Vsk::nearPlane(true, 0.7, 5.0), 0.5);
    EXPECT_DOUBLE_EQ(Vsk::nearPlane(true, 30.0, 5.0), 1.0);
    EXPECT_NEAR(Vsk::nearPlane(true, 5.8, 5.0), 0.8, 1e-12);
    EXPECT_DOUBLE_EQ(Vsk::nearPlane(false, 0.0, 5.0), 1.0);
}

TEST(VskFlightRules, AHeldUpFrameAdvancesAtMostASecondOfRealTime) {
    struct {
        double elapsed, scale, frame;
    } const cases[] = {
        {0.04, 1.0, 0.04},  {0.9, 1.0, 0.9},   {5.0, 1.0, 1.0},  {3.2, 8.0, 3.2},
        {60.0, 8.0, 8.0},   {100.0, 64.0, 64.0}, {0.0, 1.0, 0.0}, {-1.0, 1.0, 0.0},
        {1e300, 0.5, 0.5},
    };
    for (auto const& c : cases) EXPECT_DOUBLE_EQ(Vsk::frameTime(c.elapsed, c.scale), c.frame) << c.elapsed << " x" << c.scale;
    EXPECT_EQ(Vsk::frameTime(std::numeric_limits<double>::quiet_NaN(), 1.0), 0.0);
}

TEST(VskFlightRules, FixedRateFramesWaitOutTheRestOfTheirPeriod) {
    struct {
        double interval, period, wait;
    } const cases[] = {
        {0.03, 0.05, 0.02}, {0.05, 0.05, 0.0}, {0.07, 0.05, 0.0}, {0.0, 0.05, 0.05}, {-3.0, 0.05, 0.05},
    };
    for (auto const& c : cases)
        EXPECT_NEAR(Vsk::fixedRateWait(c.interval, c.period), c.wait, 1e-12) << c.interval << " of " << c.period;
    EXPECT_EQ(Vsk::fixedRateWait(std::numeric_limits<double>::quiet_NaN(), 0.05), 0.0);
}

}  // namespace
