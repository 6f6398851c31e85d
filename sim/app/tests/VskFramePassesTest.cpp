// The frame's time by pass: shares, frames and their percentiles; and the
// flight's frame timing that writes the frame lines and times the passes
// as the environment asks.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "TestSupport.h"
#include "flight/VskFramePasses.h"
#include "flight/VskFrameTiming.h"

namespace {

TEST(FramePasses, PercentileByNearestRank) {
    struct Case {
        std::vector<double> values;
        double p, expected;
    };
    Case const cases[] = {
        {{}, 50, 0.0},
        {{7}, 99, 7.0},
        {{3, 1, 2}, 50, 2.0},
        {{4, 1, 3, 2}, 50, 2.0},  // the lower middle: a value that was measured
        {{4, 1, 3, 2}, 99, 4.0},
        {{4, 1, 3, 2}, 1, 1.0},
    };
    for (Case c : cases) EXPECT_EQ(Vsk::percentile(c.values, c.p), c.expected) << c.p;
    // 99 % of 200 frames is the 198th: three slow frames show, two do not.
    auto slow = [](int n) {
        std::vector<double> v(200, 10.0);
        for (int i = 0; i < n; ++i) v[7 + 50 * i] = 40.0 + i;
        return v;
    };
    std::vector<double> three = slow(3), two = slow(2);
    EXPECT_EQ(Vsk::percentile(three, 99), 40.0);
    EXPECT_EQ(Vsk::percentile(two, 99), 10.0);
}

TEST(FramePasses, SharesAddUpToTheTimeBetweenFrameEnds) {
    VskFramePasses f;
    // Frame 1 at t = 10 s: update 2 ms, terrain 5 ms, a clock step back
    // (nothing), swap 1 ms.
    f.begin(10.000);
    f.mark(VskFramePasses::UPDATE, 10.002);
    f.mark(VskFramePasses::TERRAIN, 10.007);
    f.mark(VskFramePasses::SKY, 10.006);
    f.mark(VskFramePasses::SWAP, 10.008);
    EXPECT_TRUE(f.end());
    EXPECT_FALSE(f.end());  // closed once
    // Frame 2 opened by its first stamp, 4 ms after frame 1 ended: the
    // events share; a pass stamped twice adds up.
    f.mark(VskFramePasses::UPDATE, 10.012);
    f.mark(VskFramePasses::TERRAIN, 10.015);
    f.mark(VskFramePasses::UPDATE, 10.016);
    f.mark(VskFramePasses::NUM_PASSES, 10.5);  // no such pass: ignored
    f.mark(VskFramePasses::TERRAIN, 10.018);
    EXPECT_TRUE(f.end());
    // Frame 3 begun but never ended: not kept.
    f.begin(10.030);
    f.mark(VskFramePasses::TERRAIN, 10.031);
    ASSERT_EQ(f.frames(), 2u);

    auto near = [](double a, double b) { return std::abs(a - b) < 1e-6; };
    EXPECT_TRUE(near(f.summary(VskFramePasses::EVENTS).p99_ms, 4.0));
    EXPECT_TRUE(near(f.summary(VskFramePasses::EVENTS).median_ms, 0.0));
    EXPECT_TRUE(near(f.summary(VskFramePasses::TERRAIN).median_ms, 5.0));
    EXPECT_TRUE(near(f.summary(VskFramePasses::SKY).p99_ms, 0.0));
    // Update: 2 ms, then 0 + 1 ms; the median is the lower of two.
    EXPECT_TRUE(near(f.summary(VskFramePasses::UPDATE).median_ms, 1.0));
    EXPECT_TRUE(near(f.summary(VskFramePasses::UPDATE).p99_ms, 2.0));
    // Each frame's passes add up to its interval: 8 ms, then 10 ms.
    EXPECT_TRUE(near(f.total().median_ms, 8.0));
    EXPECT_TRUE(near(f.total().p99_ms, 10.0));

    std::vector<std::string> const lines = f.report();
    ASSERT_EQ(lines.size(), 1u + VskFramePasses::NUM_PASSES);
    EXPECT_EQ(lines[0], "Frame passes over 2 frames (ms, median/p99): frame 8.00/10.00");
    EXPECT_EQ(lines[1 + VskFramePasses::TERRAIN], "Frame pass terrain: 5.00/5.00");
    EXPECT_EQ(lines[1 + VskFramePasses::OVERLAYS], "Frame pass HUD and windows: 0.00/0.00");

    // Cleared, the next frame has no events share from before.
    f.clear();
    f.begin(20.0);
    f.mark(VskFramePasses::SWAP, 20.001);
    f.end();
    EXPECT_EQ(f.frames(), 1u);
    EXPECT_TRUE(near(f.summary(VskFramePasses::EVENTS).p99_ms, 0.0));
}

TEST(FrameTiming, FrameLinesAndPassesAsTheEnvironmentAsksAtTheFirstFrame) {
    struct Case {
        bool times;
        char const* passes;
        bool timed;
    };
    for (Case const c : {Case{true, "1", true}, Case{false, "0", false}, Case{true, "", false}}) {
        SCOPED_TRACE(c.passes);
        vttest::TempDir dir;
        std::string const path = dir.file("frames.txt");
        if (c.times)
            setenv("VT_FRAME_TIMES", path.c_str(), 1);
        else
            unsetenv("VT_FRAME_TIMES");
        setenv("VT_FRAME_PASSES", c.passes, 1);
        LogCapture log(Kbx::LOG_INFO);
        {
            VskFrameTiming timing;
            double const ends[] = {100.0, 100.02, 100.05};
            for (int i = 0; i < 3; ++i) {
                timing.frameStart();
                // Read once: a change later on is not seen.
                unsetenv("VT_FRAME_TIMES");
                unsetenv("VT_FRAME_PASSES");
                timing.mark(VskFramePasses::UPDATE);
                timing.frameEnd(ends[i], i == 1, 3u + i);
            }
            EXPECT_EQ(timing.passesOn(), c.timed);
            EXPECT_EQ(timing.passes().frames(), c.timed ? 3u : 0u);
            timing.reportPasses();
            timing.reportPasses();  // once only
            EXPECT_FALSE(timing.passesOn());
        }
        std::vector<std::string> logged;
        for (std::string const& l : log.texts())
            if (l.rfind("Frame pass", 0) == 0) logged.push_back(l);
        if (c.timed) {
            ASSERT_EQ(logged.size(), 2u + VskFramePasses::NUM_PASSES);
            EXPECT_EQ(logged[0], "Frame passes: timing on");
            EXPECT_EQ(logged[1].rfind("Frame passes over 3 frames", 0), 0u) << logged[1];
        } else {
            EXPECT_TRUE(logged.empty());
        }

        // The first frame only starts the clocks; then one line a frame.
        std::ifstream in(path);
        EXPECT_EQ(in.good(), c.times);
        std::vector<std::vector<std::string>> lines;
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            lines.emplace_back();
            for (std::string w; words >> w;) lines.back().push_back(w);
        }
        if (!c.times) continue;
        ASSERT_EQ(lines.size(), 2u);
        for (auto const& l : lines) ASSERT_EQ(l.size(), 6u);
        EXPECT_EQ(lines[0][0], "100.0200");
        EXPECT_EQ(lines[0][1], "20.000");
        EXPECT_EQ(lines[0][2], "paused");
        EXPECT_EQ(lines[0][5], "4");
        EXPECT_EQ(lines[1][1], "30.000");
        EXPECT_EQ(lines[1][2], "flying");
        EXPECT_EQ(lines[1][5], "5");
        EXPECT_GE(std::stod(lines[1][3]), 0.0);
        EXPECT_GE(std::stod(lines[1][4]), 0.0);
    }
}

}  // namespace
