// The live-tracking aircraft: waiting for data, the playable part of the
// track, jumps of the playback clock, and fixes arriving from another
// thread while the aircraft steps and its track is drawn.

#include <atomic>
#include <cmath>
#include <thread>

#include <gtest/gtest.h>

#include "Amx.h"
#include "FakeFlightModule.h"
#include "FakeSimulation.h"
#include "TzxGeo.h"
#include "VskTrackingAircraft.h"
#include "hooks/VskLabelHook.h"
#include "hooks/VskRibbonHook.h"

namespace {

struct CountingLabel : VskLabelHook {
    int* updates;
    explicit CountingLabel(int* n) : updates(n) {}
    void update(double, VskAircraft const&) override { ++*updates; }
};

struct WindowRibbon : VskRibbonHook {
    float* window;
    explicit WindowRibbon(float* w) : window(w) {}
    void update(float from, float to) override {
        window[0] = from;
        window[1] = to;
    }
};

struct Flight {
    vttest::FakeSimulation sim;
    vttest::FakeFlightModule module{sim};
};

double north(double m) { return 47.0 + m * Tzx::meters_to_deg; }

// Fixes every 5 s from t0, flying north at 30 m/s with a gentle curve.
void addTrack(VskTrackingAircraft& a, double t0, int count) {
    for (int k = 0; k < count; ++k)
        a.addFix(north(150.0 * k), 8.0 + 1e-4 * k * k, 1200.0 - k, t0 + 5.0 * k);
}

}  // namespace

TEST(VskTrackingAircraft, WaitsForFourFixes) {
    Flight f;
    int labels = 0;
    VskTrackingAircraft a;
    a.label_ = new CountingLabel(&labels);
    a.curr_time_ = 100.0;
    addTrack(a, 100.0, 3);
    for (int i = 0; i < 10; ++i) a.timeStep(0.02, f.module);
    EXPECT_FALSE(a.active_);
    EXPECT_TRUE(a.no_data_);
    EXPECT_DOUBLE_EQ(a.curr_time_, 100.0);
    EXPECT_EQ(labels, 10);
    EXPECT_EQ(a.pos_fixes_.size(), 3u);  // taken from the queue all the same
}

TEST(VskTrackingAircraft, PlaysOnlyWhereTheCirclePathReaches) {
    // t = 100, 105, ..., 130: playable from 105 to just below 125.
    struct Case {
        double time;
        bool playing;
        int index;
    } const cases[] = {{104.0, false, 1}, {105.0, true, 1}, {112.0, true, 2},
                       {124.9, true, 4},  {125.0, false, 4}, {140.0, false, 4}};
    for (Case const& c : cases) {
        Flight f;
        VskTrackingAircraft a;
        addTrack(a, 100.0, 7);
        a.curr_time_ = c.time - 0.02;
        a.timeStep(0.02, f.module);
        EXPECT_EQ(a.active_, c.playing) << c.time;
        EXPECT_EQ(a.no_data_, !c.playing) << c.time;
        EXPECT_EQ(a.pos_index_, c.index) << c.time;
    }
}

TEST(VskTrackingAircraft, FindsItsIntervalAfterTheClockJumps) {
    Flight f;
    VskTrackingAircraft a;
    addTrack(a, 100.0, 12);
    a.curr_time_ = 106.0;
    a.timeStep(0.02, f.module);
    EXPECT_EQ(a.pos_index_, 1);
    for (double t : {141.0, 108.0, 131.0}) {
        a.curr_time_ = t;
        a.timeStep(0.02, f.module);
        EXPECT_EQ(a.pos_index_, static_cast<int>((t - 100.0) / 5.0)) << t;
        EXPECT_TRUE(a.active_);
        double const expected_north = 30.0 * (t + 0.02 - 100.0);
        EXPECT_NEAR((a.lat_ - 47.0) / Tzx::meters_to_deg, expected_north, 5.0) << t;
    }
}

TEST(VskTrackingAircraft, RibbonEndsASecondBeforeThePlaybackTime) {
    Flight f;
    float window[2] = {0.0f, 0.0f};
    VskTrackingAircraft a;
    a.ribbon_ = new WindowRibbon(window);
    addTrack(a, 990.0, 6);
    a.curr_time_ = 1000.68;
    a.timeStep(0.02, f.module);
    EXPECT_FLOAT_EQ(window[0], 399.0f);
    EXPECT_FLOAT_EQ(window[1], 999.0f);
}

TEST(VskTrackingAircraft, QueuedFixesAreCheckedWhenTheyJoin) {
    Flight f;
    VskTrackingAircraft a;
    addTrack(a, 100.0, 5);
    EXPECT_EQ(a.getNewestFixTime(), 120u);     // queued fixes count for the client
    EXPECT_FALSE(a.addFix(95.0, 8.0, 1000.0, 130.0));  // off the globe: at once
    a.addFix(north(5000.0), 8.0, 1000.0, 125.0);     // 4.4 km in 5 s: too fast
    a.timeStep(0.02, f.module);
    EXPECT_EQ(a.pos_fixes_.size(), 5u);
    EXPECT_EQ(a.droppedFixes(), 2);
}

TEST(VskTrackingAircraft, FixesArriveFromAnotherThreadWhileItFlies) {
    // The client appends fixes as fast as it can while the simulation steps
    // the aircraft and walks its track as the drawing would.
    Flight f;
    VskTrackingAircraft a;
    a.curr_time_ = 100.0;
    int const total = 400;
    std::atomic<bool> done{false};
    std::thread client([&] {
        for (int k = 0; k < total; ++k) {
            unsigned const newest = a.getNewestFixTime();
            double const t = 100.0 + 5.0 * k;
            if (newest > 0 && t <= newest) continue;
            a.addFix(north(150.0 * k), 8.0, 1200.0, t);
            if (k % 16 == 0) std::this_thread::yield();
        }
        done = true;
    });
    double drawn = 0.0;
    int steps = 0;
    // The last pass starts after the client is done, so it walks every fix
    // even when the client ran all at once.
    bool finished = false;
    while (!finished || steps < 200) {
        finished = done;
        a.timeStep(0.5, f.module);
        for (VskFix const& fix : a.fixes_) drawn += fix.altitude;
        drawn += a.getMinTime() + a.getMaxTime();
        ++steps;
    }
    client.join();
    a.timeStep(0.02, f.module);
    EXPECT_EQ(a.pos_fixes_.size(), static_cast<std::size_t>(total));
    EXPECT_EQ(a.getNewestFixTime(), static_cast<unsigned>(100 + 5 * (total - 1)));
    EXPECT_GT(drawn, 0.0);
    EXPECT_TRUE(std::isfinite(a.lat_));
}

// Waiting past the end of its data for newer fixes, the aircraft says so
// once, not every step, and once the track goes on, how long it waited.
TEST(VskTrackingAircraft, WaitingPastItsDataIsLoggedOnceThenCounted) {
    Flight f;
    VskTrackingAircraft a;
    addTrack(a, 100.0, 7);  // playable to 125, fixes to 130
    a.curr_time_ = 125.5;
    vttest::StderrCapture err;
    for (int i = 0; i < 100; ++i) a.timeStep(0.02, f.module);
    std::string const text = err.text();
    std::string const log = f.sim.logText();
    EXPECT_TRUE(a.no_data_);
    EXPECT_EQ(a.no_track_.count(), 100);
    EXPECT_EQ(text, "Interpolation error, curr_time_ \n");
    auto count = [](std::string const& s, std::string const& what) {
        int n = 0;
        for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count(log, "Interpolation error 0: t = 125.52"), 1) << log;

    for (int k = 7; k < 10; ++k) a.addFix(north(150.0 * k), 8.0 + 1e-4 * k * k, 1200.0 - k, 100.0 + 5.0 * k);
    a.timeStep(0.02, f.module);
    EXPECT_FALSE(a.no_data_);
    EXPECT_EQ(a.no_track_.count(), 0);
    EXPECT_EQ(count(f.sim.logText(), "Interpolation error 0: t = 125.520000 (repeated 99 more times)"), 1)
        << f.sim.logText();
}
