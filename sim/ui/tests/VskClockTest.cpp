/*
 * Feeds a clock with made-up real times and checks the time of day, its text and the simulated
 * milliseconds in Vsk::sim_time. reset() sets the point the next interval() measures from;
 * interval() returns the scaled seconds since then and adds them to time_of_day_. The caller hands
 * that result to advanceSimTime(), which moves Vsk::sim_time by whole milliseconds and carries the
 * fraction. The time scale and Vsk::sim_time are shared by all clocks, so tests that touch them
 * hold a FakeSimulation. The debug console's static line store is tested at the end.
 */
#include "VskClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "FakeSimulation.h"
#include "windows/VskDebugConsole.h"
#include "VskSimClock.h"

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

std::string timeStr(VskClock const& clock) {
    // Eight characters and the closing zero. The text is copied into the returned string before
    // the buffer goes.
    char buf[9];
    return clock.timeStr(buf);
}

TEST(VskClock, TimeOfDayAndItsText) {
    struct Case {
        int h, m, s;
        double seconds;
        char const* text;
    };
    Case const cases[] = {
        {0, 0, 0, 0.0, "00:00:00"},
        {14, 30, 59, 52259.0, "14:30:59"},
        {25, 0, 0, 90000.0, "01:00:00"},     // not wrapped; the text takes the hour modulo 24
        {48, 0, 5, 172805.0, "00:00:05"},
        {0, 90, 0, 5400.0, "01:30:00"},
    };
    for (Case const& c : cases) {
        VskClock clock(c.h, c.m, c.s);
        // Whole seconds are exact in a double: 14 x 3600 + 30 x 60 + 59 = 52259.
        EXPECT_EQ(clock.time_of_day_, c.seconds) << c.h << ":" << c.m << ":" << c.s;
        EXPECT_EQ(timeStr(clock), c.text) << c.h << ":" << c.m << ":" << c.s;
    }
}

TEST(VskClock, TextOfOddTimesFitsItsBuffer) {
    VskClock clock;
    for (double t : {-1.0, -86400.5, 1e12, -1e300, nan, inf}) {
        clock.time_of_day_ = t;
        // Four spare bytes behind the nine, filled with x, show whether a huge or non-finite time
        // writes past the end.
        char buf[9 + 4];
        std::fill(std::begin(buf), std::end(buf), 'x');
        clock.timeStr(buf);
        EXPECT_EQ(std::string(buf).size(), 8u) << t;
        EXPECT_EQ(buf[9], 'x') << t;
    }
    // A negative time counts back from midnight: -1 + 86400 = 86399 s.
    clock.time_of_day_ = -1.0;  // one second before midnight
    EXPECT_EQ(timeStr(clock), "23:59:59");
}

TEST(VskClock, IntervalsAreScaledAndAdvanceTheTimeOfDay) {
    vttest::FakeSimulation sim;
    VskClock clock(12, 0, 0);
    clock.reset(1000.0);
    EXPECT_NEAR(clock.interval(1000.02), 0.02, 1e-9);
    // Called again at once: only the time since the last call.
    EXPECT_NEAR(clock.interval(1000.021), 0.001, 1e-9);
    EXPECT_NEAR(clock.time_of_day_, 43200.021, 1e-9);

    Vsk::time_scale = 4.0;
    // 0.020 s of real time at scale 4 gives 0.08. As elapsed() does not move the starting point,
    // interval() at the same moment must return the same 0.08.
    EXPECT_NEAR(clock.elapsed(1000.041), 0.08, 1e-9);
    EXPECT_NEAR(clock.time_of_day_, 43200.021, 1e-9);  // elapsed changes nothing
    EXPECT_NEAR(clock.interval(1000.041), 0.08, 1e-9);
    EXPECT_NEAR(clock.time_of_day_, 43200.101, 1e-9);
}

TEST(VskClock, ResetLeavesAPauseOutOfTheNextInterval) {
    vttest::FakeSimulation sim;
    VskClock clock;
    clock.reset(50.0);
    // Without the second reset the next interval would be 300.016 s. The reset adds nothing to the
    // time of day either.
    clock.reset(350.0);  // five minutes held
    EXPECT_NEAR(clock.interval(350.016), 0.016, 1e-9);
    EXPECT_NEAR(clock.time_of_day_, 0.016, 1e-9);
}

TEST(VskClock, TimeGoingBackMakesNoNegativeFrame) {
    vttest::FakeSimulation sim;
    VskClock clock(10, 0, 0);
    clock.reset(500.0);
    // The step back gives 0, yet the starting point moves to 499, which is why 499.5 then yields
    // 0.5.
    EXPECT_EQ(clock.interval(499.0), 0.0);
    EXPECT_EQ(clock.time_of_day_, 36000.0);
    // Measured on from the new point.
    EXPECT_NEAR(clock.interval(499.5), 0.5, 1e-9);
}

// Frames of any length add up to the simulated time in Vsk::sim_time: a
// frame's milliseconds are not cut to whole ones (at 60 frames per second
// that lost 0.67 ms a frame, 4 %).
TEST(VskClock, SimTimeCarriesTheFractionOfEachFrame) {
    struct Case {
        double fps;
        double scale;
        double real_seconds;
    };
    Case const cases[] = {{60.0, 1.0, 10.0}, {144.0, 1.0, 10.0}, {60.0, 4.0, 10.0}, {30.0, 0.5, 20.0},
                          {1000.0, 1.0, 2.0}, {7.3, 64.0, 3.0}};
    for (Case const& c : cases) {
        vttest::FakeSimulation sim;
        Vsk::time_scale = c.scale;
        VskClock clock(9, 0, 0);
        // Puts Vsk::sim_time at 9 h = 32400000 ms, the base that the frames add to.
        clock.syncSimTime();
        double now = 100.0;
        clock.reset(now);
        int const frames = static_cast<int>(std::lround(c.fps * c.real_seconds));
        for (int i = 0; i < frames; ++i) {
            now += 1.0 / c.fps;
            clock.advanceSimTime(clock.interval(now));
        }
        // Counted from the whole frames, not from real_seconds: 7.3 fps for 3 s rounds 21.9 to 22
        // frames, which at scale 64 make about 192.88 s.
        double const simulated = frames / c.fps * c.scale;
        double const expected = 9.0 * 3600000.0 + simulated * 1000.0;
        // One millisecond of slack, since Vsk::sim_time holds whole ones and the rest is still
        // carried.
        EXPECT_NEAR(static_cast<double>(Vsk::sim_time), expected, 1.0) << c.fps << " fps x" << c.scale;
        // The clock's own time of day ran alike.
        EXPECT_NEAR(clock.time_of_day_, 9.0 * 3600.0 + simulated, 1e-6) << c.fps << " fps x" << c.scale;
    }
}

TEST(VskClock, SimTimeSetFromTheTimeOfDay) {
    vttest::FakeSimulation sim;
    VskClock clock;
    clock.setTime(14, 30, 59);
    clock.syncSimTime();
    EXPECT_EQ(Vsk::sim_time, 52259000u);

    // Whole seconds only, and a carried part is dropped with it.
    clock.advanceSimTime(0.0009);  // 0.9 ms carried
    EXPECT_EQ(Vsk::sim_time, 52259000u);
    clock.time_of_day_ = 60.75;
    clock.syncSimTime();
    EXPECT_EQ(Vsk::sim_time, 60000u);
    // 0.9 ms carried over would make 1.1 with this 0.2 and tick on to 60001; staying put proves
    // that the sync dropped it.
    clock.advanceSimTime(0.0002);
    EXPECT_EQ(Vsk::sim_time, 60000u);

    clock.setSimTime(1234u);
    EXPECT_EQ(Vsk::sim_time, 1234u);
    // Likewise for setSimTime: the 0.2 ms carried before it would lift this 0.9 to 1.1.
    clock.advanceSimTime(0.0009);
    EXPECT_EQ(Vsk::sim_time, 1234u);

    clock.time_of_day_ = -5.0;  // before midnight: the day's start
    clock.syncSimTime();
    EXPECT_EQ(Vsk::sim_time, 0u);
}

TEST(VskClock, SimTimeIgnoresFramesThatAreNoTime) {
    vttest::FakeSimulation sim;
    VskClock clock;
    clock.setSimTime(5000u);
    // None of these may touch the carried fraction either; a NaN in it would spoil each later sum.
    for (double s : {0.0, -0.5, nan, inf, -inf}) clock.advanceSimTime(s);
    EXPECT_EQ(Vsk::sim_time, 5000u);
    clock.advanceSimTime(0.0105);
    EXPECT_EQ(Vsk::sim_time, 5010u);
    // 10.5 ms twice: the first call adds 10 and carries 0.5, the second reaches 11, so 5000 ends
    // at 5021.
    clock.advanceSimTime(0.0105);
    EXPECT_EQ(Vsk::sim_time, 5021u);
}

class VskDebugConsoleTest : public ::testing::Test {
protected:
    // The console's members are static, so a line count set in one test would otherwise still hold
    // in the next.
    void TearDown() override {
        VskDebugConsole::num_lines_ = 0;
        VskDebugConsole::lines_.clear();
    }
};

TEST_F(VskDebugConsoleTest, KeepsNoLines) {
    // Setting up the console alone does not make it store what is printed.
    EXPECT_TRUE(VskDebugConsole::init(200, nullptr));
    VskDebugConsole::printfLine("thermal %d: %.1f m/s", 3, 2.5);
    VskDebugConsole::printLine("text");
    EXPECT_TRUE(VskDebugConsole::lines_.empty());
}

TEST_F(VskDebugConsoleTest, KeepsTheNewestLinesFirstAndCutsLongOnes) {
    VskDebugConsole::num_lines_ = 2;
    VskDebugConsole::printLine("one");
    VskDebugConsole::printfLine("%s", "two");
    VskDebugConsole::printfLine("%s", std::string(1000, 'x').c_str());
    // Three lines went in and two fit, so "one", the oldest, is gone; the 1000 characters of the
    // newest are cut to 255.
    ASSERT_EQ(VskDebugConsole::lines_.size(), 2u);
    EXPECT_EQ(VskDebugConsole::lines_.front(), std::string(255, 'x'));
    EXPECT_EQ(VskDebugConsole::lines_.back(), "two");
}

}  // namespace
