// Fix inputs from the network, trackers and files drawn at random: wild
// numbers, non-finite values, repeated and backward times. Every aircraft
// takes or drops each fix, never crashes, and stays somewhere finite on the
// globe. The draws come from a fixed seed, so a failure repeats.

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "AllocationWatch.h"
#include "FakeFlightModule.h"
#include "FakeSimulation.h"
#include "TestSupport.h"
#include "VskMPAircraft.h"
#include "VskScriptAircraft.h"
#include "VskTrackingAircraft.h"

namespace {

// A value near a sane one, or now and then something absurd.
double draw(std::mt19937& rng, double centre, double spread) {
    // Twenty equally likely kinds: three are non-finite, one is anywhere within ten million of
    // zero, one is the centre itself, and the other fifteen stay within the spread. A latitude
    // drawn around 47.0 with spread 0.01 is thus between 46.99 and 47.01 three times in four.
    std::uniform_int_distribution<int> kind(0, 19);
    switch (kind(rng)) {
    case 0: return std::numeric_limits<double>::quiet_NaN();
    case 1: return std::numeric_limits<double>::infinity();
    case 2: return -std::numeric_limits<double>::infinity();
    case 3: return std::uniform_real_distribution<double>(-1e7, 1e7)(rng);
    case 4: return centre;
    default: return centre + std::uniform_real_distribution<double>(-spread, spread)(rng);
    }
}

// Longitude needs only to be finite here, while latitude must also lie within 90 degrees either
// way.
bool placed(VskAircraft const& a) {
    return std::isfinite(a.lat_) && std::isfinite(a.lon_) && std::isfinite(a.alt_) && std::fabs(a.lat_) <= 90.0 &&
           std::isfinite(a.roll_) && std::isfinite(a.pitch_) && std::isfinite(a.heading_);
}

}  // namespace

// Each round feeds one fresh peer 60 drawn fixes and steps it between them, so a bad fix meets
// whatever state the earlier ones left behind.
TEST(OthersFixFuzz, PeerTakesOrDropsEveryFix) {
    std::mt19937 rng(vttest::fuzzSeed(33001));
    vttest::FakeSimulation sim;
    vttest::FakeFlightModule module(sim);
    int const rounds = vttest::fuzzRounds(40);
    for (int r = 0; r < rounds; ++r) {
        VskMPAircraft peer;
        // The peer's clock starts level with t, so the first fixes land close to its present.
        peer.curr_time_ = 1000.0;
        double t = 1000.0;
        for (int i = 0; i < 60; ++i) {
            VskMPAircraft::MPFix f;
            // Only the drawn copy in f.time_ can turn non-finite; t itself stays a finite sum.
            // About one step in four goes backward, and the spread of 5 s below shuffles the order
            // further.
            t += std::uniform_real_distribution<double>(-1.0, 3.0)(rng);
            f.time_ = draw(rng, t, 5.0);
            f.latitude_ = draw(rng, 47.0, 0.01);
            f.longitude_ = draw(rng, 8.0, 0.01);
            f.altitude_ = draw(rng, 1500.0, 300.0);
            f.roll_ = draw(rng, 0.0, 3.0);
            f.pitch_ = draw(rng, 0.0, 1.5);
            f.heading_ = draw(rng, 3.0, 3.0);
            f.v_north_ = draw(rng, 20.0, 30.0);
            f.v_east_ = draw(rng, 0.0, 30.0);
            f.v_down_ = draw(rng, 1.0, 5.0);
            f.rate_r_ = draw(rng, 0.0, 1.0);
            f.acc_north_ = draw(rng, 0.0, 5.0);
            f.acc_p_ = draw(rng, 0.0, 2.0);
            f.ailerons_ = static_cast<float>(draw(rng, 0.0, 2.0));
            f.airbrakes_ = static_cast<float>(draw(rng, 0.5, 2.0));
            peer.newFix(f);
            // 25 steps of 0.02 s make half a second per fix, while t gains one second on average,
            // so the fix times tend to run ahead of the peer's clock.
            for (int s = 0; s < 25; ++s) peer.timeStep(0.02, module);
        }
        ASSERT_TRUE(placed(peer)) << "round " << r << " at " << peer.lat_ << " " << peer.lon_ << " " << peer.alt_ << " " << peer.roll_ << " " << peer.pitch_;
        // With 15 draws per fix and 3 chances in 20 of a non-finite value each, about nine fixes
        // in ten carry at least one. A round of 60 without a single drop means the filter let them
        // through.
        EXPECT_GT(peer.dropped_fixes_, 0);
    }
}

// Both aircraft get the same fixes. The tracked one is stepped while they arrive; the script one
// plays its track only once all of them are in.
TEST(OthersFixFuzz, ScriptAndTrackingAircraftTakeOrDropEveryFix) {
    std::mt19937 rng(vttest::fuzzSeed(33002));
    vttest::FakeSimulation sim;
    vttest::FakeFlightModule module(sim);
    int const rounds = vttest::fuzzRounds(40);
    for (int r = 0; r < rounds; ++r) {
        VskScriptAircraft script;
        VskTrackingAircraft tracked;
        // Ten seconds behind the first fix times; the ten steps of 0.1 s per fix then add one
        // second, against three on average for t.
        tracked.curr_time_ = 990.0;
        double t = 1000.0;
        for (int i = 0; i < 80; ++i) {
            t += std::uniform_real_distribution<double>(-2.0, 8.0)(rng);
            double const lat = draw(rng, 47.0, 0.02), lon = draw(rng, 8.0, 0.02);
            double const alt = draw(rng, 1500.0, 500.0), time = draw(rng, t, 2.0);
            script.addFix(lat, lon, alt, time);
            tracked.addFix(lat, lon, alt, time);
            for (int s = 0; s < 10; ++s) tracked.timeStep(0.1, module);
        }
        // The start time comes from the fixes that were kept, so it can be read only after the
        // last addFix().
        script.start_time_ = script.getMinTime();
        script.start();
        for (int s = 0; s < 2000; ++s) script.timeStep(0.1, module);
        // A track that kept no fix has no position to check.
        if (!script.pos_fixes_.empty()) {
            ASSERT_TRUE(placed(script)) << "round " << r;
        }
        if (tracked.pos_fixes_.size() >= 4) {
            ASSERT_TRUE(placed(tracked)) << "round " << r;
        }
        // The stored fixes are checked as well as the position reached. A NaN latitude fails too,
        // because it compares false with any bound.
        for (auto const& f : script.pos_fixes_) ASSERT_LE(std::fabs(f.latitude_), 90.0f);
        // Even a track of random fixes must give a result that is not negative.
        EXPECT_EQ(script.findTowRelease(50.0) >= 0, true);
        script.findBaseAltitude(module.terrain_);
        ASSERT_TRUE(std::isfinite(script.base_alt_));
    }
}

// The records keep the right length and letters but hold random digits, so the loader has to judge
// the values rather than the shape.
TEST(OthersFixFuzz, DamagedIGCRecordsAreTakenOrSkipped) {
    std::mt19937 rng(vttest::fuzzSeed(33003));
    vttest::FakeSimulation sim;
    vttest::FakeFlightModule module(sim);
    vttest::TempDir dir;
    int const rounds = vttest::fuzzRounds(30);
    std::uniform_int_distribution<int> digit(0, 9);
    for (int r = 0; r < rounds; ++r) {
        std::string const path = dir.file("f.igc");
        {
            // The inner block closes the stream, so the whole file is written out before
            // loadIGCLog() reads it.
            std::ofstream out(path);
            out << "AXXX001\nHFDTE010726\nHFFTYFRTYPE:Random\n";
            for (int i = 0; i < 30; ++i) {
                // Random digits everywhere: hours past 23, latitudes past 90
                // degrees, minutes past 59.
                out << 'B';
                // Six digits of clock, then seven of latitude, eight of longitude and ten for the
                // two altitudes.
                for (int k = 0; k < 6; ++k) out << digit(rng);
                for (int k = 0; k < 7; ++k) out << digit(rng);
                out << (digit(rng) < 5 ? 'N' : 'S');
                for (int k = 0; k < 8; ++k) out << digit(rng);
                out << (digit(rng) < 5 ? 'E' : 'W') << (digit(rng) < 8 ? 'A' : 'V');
                for (int k = 0; k < 10; ++k) out << digit(rng);
                out << '\n';
            }
        }
        VskScriptAircraft a;
        // Rounds 0 to 3 already cover all four combinations of the two switches. Refusing the
        // whole file is an accepted outcome.
        if (!a.loadIGCLog(path, module.terrain_, r % 2 == 0, r % 3 == 0)) continue;
        for (auto const& f : a.pos_fixes_) {
            ASSERT_LE(std::fabs(f.latitude_), 90.0f);
            ASSERT_LE(std::fabs(f.longitude_), 180.0f);
        }
        a.start_time_ = a.getMinTime();
        a.start();
        for (int s = 0; s < 200; ++s) a.timeStep(0.5, module);
        if (!a.pos_fixes_.empty()) {
            ASSERT_TRUE(placed(a)) << "round " << r;
        }
    }
}

// The crafted file of fixes a day apart (tests/data/dayapart.igc) with its
// clocks redrawn at random: any first interval, any gaps. The track never
// grows past its budget per fix.
TEST(OthersFixFuzz, RedrawnClocksKeepTheTrackWithinItsBudget) {
    std::mt19937 rng(vttest::fuzzSeed(33004));
    vttest::FakeSimulation sim;
    vttest::FakeFlightModule module(sim);
    vttest::TempDir dir;
    std::string const crafted = vttest::readFile(std::string(VT_TEST_DATA) + "/dayapart.igc");
    // Without this check an empty or missing data file would hold no records to redraw, and the
    // test would prove nothing.
    ASSERT_GT(crafted.size(), 10000u);
    std::uniform_int_distribution<int> hour(0, 23), sixty(0, 59), pick(0, 3);
    int const rounds = vttest::fuzzRounds(20);
    for (int r = 0; r < rounds; ++r) {
        std::string text = crafted;
        // The match is on the line break, so the clock starts two characters further on. Six
        // digits replace six, which keeps every later position in the text valid.
        for (std::size_t at = text.find("\nB"); at != std::string::npos; at = text.find("\nB", at + 1)) {
            if (pick(rng) == 0) continue;  // keep the crafted clock now and then
            // Six digits and the closing zero.
            char clock[7];
            std::snprintf(clock, sizeof clock, "%02d%02d%02d", hour(rng), sixty(rng), sixty(rng));
            text.replace(at + 2, 6, clock);
        }
        std::string const path = dir.write("d.igc", text);
        VskScriptAircraft a;
        std::size_t total = 0;
        {
            vttest::StderrCapture quiet;
            vttest::AllocationWatch watch;
            bool const loaded = a.loadIGCLog(path, module.terrain_, false, false);
            // Read while the watch is still alive, and before the assertions below allocate
            // anything of their own.
            total = watch.total();
            if (!loaded) continue;
        }
        // With no position fixes the budget is zero, so fixes_ must then be empty as well.
        ASSERT_LE(a.fixes_.size(), a.pos_fixes_.size() * VskPlaybackAircraft::max_samples_per_fix) << "round " << r;
        if (vttest::AllocationWatch::available()) {
            // 16 MiB for the whole load, checked only where allocations can be counted.
            ASSERT_LE(total, 16u << 20) << "round " << r;
        }
    }
}
