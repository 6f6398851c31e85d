// The playback base: fix list, index search, circle interpolation, the
// densified track, the tow-release search, and a replay of a real flight's
// IGC export against the flight itself.

#include <cmath>
#include <cstdio>
#include <vector>

#include <gtest/gtest.h>

#include "Amx.h"
#include "IGC.h"
#include "ReplayFlight.h"
#include "VskPlaybackAircraft.h"

namespace {

using PosFix = VskPlaybackAircraft::PosFix;

// The narrowing to float sets the accuracy of the whole file: near 47 degrees, neighbouring floats
// lie about 0.4 m apart in latitude, so a rounded point can be 0.2 m off.
PosFix fixAt(double t, double lat, double lon, double alt) {
    return PosFix{static_cast<float>(t), static_cast<float>(lat), static_cast<float>(lon), static_cast<float>(alt)};
}

// A point metres north and east of 47N 8E.
PosFix fixNE(double t, double north, double east, double alt) {
    // A degree of longitude shrinks with the cosine of the latitude, 0.68 at 47 degrees, so 100 m
    // east needs about 1.47 times the degrees of 100 m north. The cosine stays that of 47 degrees,
    // which suits short distances only.
    return fixAt(t, 47.0 + north * Tzx::meters_to_deg,
                 8.0 + east * Tzx::meters_to_deg / std::cos(47.0 * Amx::deg_to_rad), alt);
}

double metres(AmxVector3d const& a, AmxVector3d const& b) { return (a - b).length(); }

}  // namespace

TEST(VskPlaybackAircraft, IndexSearchStaysInsideTheList) {
    VskPlaybackAircraft empty;
    // An empty list has no valid index, so callers must expect -1.
    EXPECT_EQ(empty.findPosIndex(5.0, 0), -1);
    VskPlaybackAircraft one;
    one.addPosFix(fixAt(10.0, 47.0, 8.0, 500.0));
    EXPECT_EQ(one.findPosIndex(50.0, 3), 0);

    VskPlaybackAircraft p;
    for (int i = 0; i < 6; ++i) p.addPosFix(fixAt(10.0 * i, 47.0, 8.0 + 0.01 * i, 500.0));
    // The index names the fix that opens the interval around t, held between 0 and the last but
    // one so that index + 1 exists: 25 s lies between fixes 2 and 3 and gives 2, while 50 s and 99
    // s both give 4 of six fixes. The start is only a hint: 4, -1 and 99 must not change the
    // result.
    struct Case {
        double t;
        int start;
        int index;
    } const cases[] = {{-5.0, 0, 0}, {-5.0, 4, 0}, {0.0, 0, 0}, {5.0, 0, 0},   {10.0, 0, 1}, {25.0, 0, 2},
                       {25.0, 4, 2}, {49.9, 0, 4}, {50.0, 0, 4}, {99.0, 2, 4}, {12.0, -1, 1}, {12.0, 99, 1}};
    for (Case const& c : cases) EXPECT_EQ(p.findPosIndex(c.t, c.start), c.index) << c.t << " from " << c.start;
    EXPECT_DOUBLE_EQ(p.getMinTime(), 0.0);
    EXPECT_DOUBLE_EQ(p.getMaxTime(), 50.0);
}

TEST(VskPlaybackAircraft, CurrentFixFollowsThePlaybackClock) {
    VskPlaybackAircraft p;
    for (int i = 0; i < 4; ++i) p.addPosFix(fixAt(10.0 * i, 47.0 + 0.01 * i, 8.0, 500.0));
    PosFix f;
    p.curr_time_ = 5.0;
    EXPECT_FALSE(p.getCurrPosFix(f));  // index 0 does not count
    p.curr_time_ = 21.0;
    // At 21 s the fixes at 20 and 30 s enclose the clock. The earlier one is returned as it
    // stands, without interpolation, and pos_index_ must be left on it.
    ASSERT_TRUE(p.getCurrPosFix(f));
    EXPECT_EQ(p.pos_index_, 2);
    EXPECT_FLOAT_EQ(f.time_, 20.0f);
}

TEST(VskPlaybackAircraft, CircleInterpolationFollowsACircle) {
    // Four fixes 30 degrees apart on a circle of 100 m radius.
    double const r = 100.0;
    PosFix f[4];
    for (int k = 0; k < 4; ++k) {
        double const a = k * 30.0 * Amx::deg_to_rad;
        f[k] = fixNE(4.0 * k, r * std::cos(a), r * std::sin(a), 800.0);
    }
    AmxVector3d const centre = VskPlaybackAircraft::toEcef(47.0, 8.0, 800.0);
    // Only the middle interval, f[1] to f[2], is interpolated; the outer fixes shape the curve.
    // The step of 0.125 is exact in binary, so the loop really reaches s = 1. A straight chord
    // would pass the middle at 100 cos(15 deg) = 96.6 m from the centre, well outside the
    // tolerance.
    for (double s = 0.0; s <= 1.0; s += 0.125) {
        AmxVector3d geo, ecef;
        ASSERT_TRUE(VskPlaybackAircraft::circleInterpolatePos(4.0 + 4.0 * s, f[0], f[1], f[2], f[3], geo, ecef));
        // Float fixes place the points to about a decimetre.
        EXPECT_NEAR(metres(ecef, centre), r, 0.3) << s;
        EXPECT_NEAR(geo.z, 800.0, 0.3) << s;
    }
    AmxVector3d geo, ecef;
    ASSERT_TRUE(VskPlaybackAircraft::circleInterpolatePos(8.0, f[0], f[1], f[2], f[3], geo, ecef));
    // At the end of the interval the result must be the stored fix itself. Comparing with its
    // float values, not with the circle they came from, allows so narrow a tolerance.
    EXPECT_NEAR(geo.x, f[2].latitude_, 1e-9);
    EXPECT_NEAR(geo.y, f[2].longitude_, 1e-9);
}

TEST(VskPlaybackAircraft, CircleInterpolationOnAStraightLineIsLinear) {
    PosFix f[4];
    for (int k = 0; k < 4; ++k) f[k] = fixNE(4.0 * k, 100.0 * k, 0.0, 800.0 + 10.0 * k);
    AmxVector3d const a = VskPlaybackAircraft::toEcef(f[1].latitude_, f[1].longitude_, f[1].altitude_);
    AmxVector3d const b = VskPlaybackAircraft::toEcef(f[2].latitude_, f[2].longitude_, f[2].altitude_);
    for (double s : {0.0, 0.3, 0.5, 1.0}) {
        AmxVector3d geo, ecef;
        ASSERT_TRUE(VskPlaybackAircraft::circleInterpolatePos(4.0 + 4.0 * s, f[0], f[1], f[2], f[3], geo, ecef));
        // With no bend to follow, the path must be the chord in earth-fixed coordinates. The limit
        // is strict enough to tell it from a line following the earth's curve, which departs from
        // a 100 m chord by about 0.2 mm.
        EXPECT_LT(metres(ecef, (1.0 - s) * a + s * b), 1e-6) << s;
    }
}

TEST(VskPlaybackAircraft, CircleInterpolationRefusesWhatItCannotSpan) {
    PosFix const f0 = fixNE(0.0, 0.0, 0.0, 800.0), f1 = fixNE(4.0, 100.0, 0.0, 800.0);
    PosFix const f2 = fixNE(4.0, 200.0, 0.0, 800.0), f3 = fixNE(8.0, 300.0, 0.0, 800.0);
    AmxVector3d geo, ecef;
    EXPECT_FALSE(VskPlaybackAircraft::circleInterpolatePos(4.0, f0, f1, f2, f3, geo, ecef));  // equal times
    PosFix const g2 = fixNE(8.0, 200.0, 0.0, 800.0), g3 = fixNE(12.0, 300.0, 0.0, 800.0);
    // Times outside f1 to g2 are refused rather than extrapolated, by as little as 0.1 s. Both
    // ends, 4 and 8 s, belong to the interval, as the loop below requires.
    EXPECT_FALSE(VskPlaybackAircraft::circleInterpolatePos(3.9, f0, f1, g2, g3, geo, ecef));
    EXPECT_FALSE(VskPlaybackAircraft::circleInterpolatePos(8.1, f0, f1, g2, g3, geo, ecef));
    // Three fixes almost on one line: the acos argument may round past 1.
    PosFix const h2 = fixNE(8.0, 200.0, 1e-4, 800.0);
    for (double t = 4.0; t <= 8.0; t += 0.5) {
        ASSERT_TRUE(VskPlaybackAircraft::circleInterpolatePos(t, f0, f1, h2, g3, geo, ecef));
        EXPECT_TRUE(std::isfinite(geo.x) && std::isfinite(geo.y) && std::isfinite(geo.z)) << t;
    }
}

TEST(VskPlaybackAircraft, DensifiedTrackLagsOneFixAndSamplesEachSecond) {
    VskPlaybackAircraft p;
    p.samples_per_fix_ = 5;
    for (int k = 0; k < 3; ++k) p.addPosFix(fixNE(5.0 * k, 100.0 * k, 0.0, 800.0));
    // An interval can only be filled once a fix is known on each side of it, so three fixes leave
    // the track empty and the fourth releases the stretch from 5 to 10 s.
    EXPECT_TRUE(p.fixes_.empty());
    p.addPosFix(fixNE(15.0, 300.0, 0.0, 800.0));
    ASSERT_EQ(p.fixes_.size(), 5u);  // 6, 7, 8, 9 s and the fix at 10 s
    for (std::size_t i = 0; i < p.fixes_.size(); ++i) EXPECT_FLOAT_EQ(p.fixes_[i].time, 6.0f + i);
    // Equal times in the middle: no samples between, the fix itself still.
    p.addPosFix(fixNE(15.0, 300.0, 0.0, 800.0));
    p.addPosFix(fixNE(20.0, 400.0, 0.0, 800.0));
    // The first 15 s fix completes the stretch up to 10 s, the second the one from 10 to 15 s,
    // five samples each. The fix at 20 s then closes the interval of zero length, which adds one
    // point.
    EXPECT_EQ(p.fixes_.size(), 5u + 5u + 1u);

    VskPlaybackAircraft plain;
    plain.addPosFix(fixNE(0.0, 0.0, 0.0, 800.0));
    // With samples_per_fix_ left at its default, a fix joins the track at once, without the lag.
    EXPECT_EQ(plain.fixes_.size(), 1u);
}

TEST(VskPlaybackAircraft, DensifyingIsBoundedPerFixAndLeavesLongGapsStraight) {
    // A file whose first two fixes lie a day apart asks for 86400 samples
    // in every interval.
    int const cap = VskPlaybackAircraft::max_samples_per_fix;
    VskPlaybackAircraft p;
    p.samples_per_fix_ = 86400;
    for (int k = 0; k < 10; ++k) p.addPosFix(fixNE(5.0 * k, 100.0 * k, 0.0, 800.0));
    // Ten fixes hold seven runs of four neighbours, and each run fills its middle interval up to
    // the cap.
    ASSERT_EQ(p.fixes_.size(), 7u * cap);
    for (std::size_t i = 1; i < p.fixes_.size(); ++i) ASSERT_GT(p.fixes_[i].time, p.fixes_[i - 1].time) << i;

    // Fixes every 5 s with one gap: at the limit it is filled, past it the
    // track goes straight from one end to the other.
    for (double gap : {VskPlaybackAircraft::max_filled_gap, VskPlaybackAircraft::max_filled_gap + 1.0, 86399.0}) {
        SCOPED_TRACE(gap);
        VskPlaybackAircraft g;
        g.samples_per_fix_ = 6;
        double const times[] = {0.0, 5.0, 10.0, 15.0, 15.0 + gap, 20.0 + gap, 25.0 + gap};
        for (int k = 0; k < 7; ++k) g.addPosFix(fixNE(times[k], 100.0 * k, 0.0, 800.0));
        bool const filled = gap <= VskPlaybackAircraft::max_filled_gap;
        // Seven fixes complete four intervals. Three are ordinary and give six points each; the
        // gap gives six when filled, else just the fix at its far end, so the totals are 24 and
        // 19.
        EXPECT_EQ(g.fixes_.size(), 3u * 6u + (filled ? 6u : 1u));
        int inside = 0;
        for (VskFix const& f : g.fixes_) inside += f.time > 15.0f && f.time < static_cast<float>(15.0 + gap);
        // The sixth sample of a filled gap is the closing fix, which the strict comparison leaves
        // out. The bound is cast to float to match the stored times.
        EXPECT_EQ(inside, filled ? 5 : 0);
    }

    // One sample a second for fixes every 5 s, as before.
    VskPlaybackAircraft five;
    five.samples_per_fix_ = 5;
    for (int k = 0; k < 5; ++k) five.addPosFix(fixNE(5.0 * k, 100.0 * k, 0.0, 800.0));
    EXPECT_EQ(five.fixes_.size(), 10u);
}

TEST(VskPlaybackAircraft, FixesOffTheGlobeAreDroppedAndCounted) {
    VskPlaybackAircraft p;
    // The first four each break one limit of position or altitude. NaN compares false with
    // everything, so a test for values too large or too small alone would let it pass.
    PosFix const bad[] = {fixAt(1.0, 90.5, 8.0, 500.0), fixAt(1.0, 47.0, 180.5, 500.0),
                          fixAt(1.0, 47.0, 8.0, 30001.0), fixAt(1.0, 47.0, 8.0, -1001.0),
                          fixAt(1.0, NAN, 8.0, 500.0), fixAt(INFINITY, 47.0, 8.0, 500.0)};
    for (PosFix const& f : bad) EXPECT_FALSE(p.addPosFix(f));
    EXPECT_EQ(p.dropped_fixes_, 6);
    EXPECT_TRUE(p.pos_fixes_.empty());
    EXPECT_TRUE(p.fixes_.empty());
}

TEST(VskPlaybackAircraft, TowReleaseIsTheFirstDropAfterTakeOff) {
    // Rolling, towed to 600 m at 30 m/s, then the glider sinks away.
    VskPlaybackAircraft p;
    double north = 0.0;
    double t = 0.0;
    auto add = [&](double dt, double speed, double alt) {
        t += dt;
        // The distance follows from the speed, so the positions alone carry it: 30 m/s over 4 s
        // puts the fixes 120 m apart.
        north += speed * dt;
        p.addPosFix(fixNE(t, north, 0.0, alt));
    };
    for (int i = 0; i < 5; ++i) add(4.0, 2.0, 500.0);  // on the ground, slow
    for (int i = 0; i < 10; ++i) add(4.0, 30.0, 500.0 + 10.0 * (i + 1));
    int const top = static_cast<int>(p.pos_fixes_.size()) - 1;
    add(4.0, 25.0, 590.0);
    add(4.0, 25.0, 540.0);  // 60 m below the highest
    // The result is the fix where the drop is first reached, not the highest one: 590 m is only 10
    // m below the top, 540 m is 60 m below and lies two fixes after it.
    EXPECT_EQ(p.findTowRelease(50.0), top + 2);
    // A drop that never comes gives 0, the same answer as no take-off.
    EXPECT_EQ(p.findTowRelease(500.0), 0);

    // Never faster than 70 km/h, and two fixes of one time that jump a few
    // metres (which once read as infinitely fast): no take-off, no release.
    VskPlaybackAircraft ground;
    ground.addPosFix(fixNE(0.0, 0.0, 0.0, 500.0));
    ground.addPosFix(fixNE(4.0, 3.0, 0.0, 500.0));
    ground.addPosFix(fixNE(4.0, 6.0, 0.0, 500.0));
    ground.addPosFix(fixNE(8.0, 9.0, 0.0, 560.0));
    // This falls 160 m from the fix before, far more than the 50 m asked for, so only the missing
    // take-off can keep the result at 0.
    ground.addPosFix(fixNE(12.0, 12.0, 0.0, 400.0));
    EXPECT_EQ(ground.findTowRelease(50.0), 0);
}

TEST(VskPlaybackAircraft, ReplaysAFlownTrackFromItsIGCExport) {
    vttest::DemoData data;
    vttest::FakeSimulation sim;
    vttest::FakeFlightModule module(sim);
    vttest::TempDir dir;
    vttest::ReplayFlight flight;
    ASSERT_TRUE(vttest::flyAndExport(dir, sim, module, 30.0, 90.0, flight));

    IGC::LogFile igc;
    ASSERT_TRUE(igc.load(flight.igc));
    VskPlaybackAircraft p;
    for (int i = 0; i < igc.getNumFixes(); ++i) {
        IGC::Fix const& f = igc.getFix(i);
        // Seconds of the day, with no carry over midnight.
        double const t = f.time_.hour_ * 3600 + f.time_.minute_ * 60 + f.time_.second_;
        ASSERT_TRUE(p.addPosFix(fixAt(t, f.pos_.getLatitude(), f.pos_.getLongitude(), igc.getAltitude(i))));
    }
    ASSERT_GE(p.pos_fixes_.size(), 25u);

    double at_fix = 0.0, between = 0.0;
    int compared = 0;
    for (vttest::TruthPoint const& tp : flight.truth) {
        AmxVector3d geo, ecef;
        // Points the circle cannot span, such as those before the second fix, are left out of the
        // comparison.
        if (!p.circleInterpolatePos(tp.time, geo, ecef)) continue;
        p.pos_index_ = p.findPosIndex(tp.time, p.pos_index_);
        double const d = metres(ecef, VskPlaybackAircraft::toEcef(tp.lat, tp.lon, tp.alt));
        // Fixes are taken to fall on whole seconds divisible by 4: 36004.0 counts as on a fix,
        // 36004.02 and 36005.0 as between.
        bool const on_fix = std::fabs(tp.time - std::round(tp.time)) < 1e-6 &&
                            static_cast<long>(std::round(tp.time)) % 4 == 0;
        (on_fix ? at_fix : between) = std::fmax(on_fix ? at_fix : between, d);
        ++compared;
    }
    std::printf("replay off the flight by at most %.2f m at fixes, %.2f m between\n", at_fix, between);
    // Without this lower bound the error limits would also hold if every point had been skipped.
    EXPECT_GT(compared, 50 * 90);
    // At a fix mainly the rounding of the export counts; between fixes the circle also misses
    // whatever the flight did within the interval, hence the wider limit.
    EXPECT_LT(at_fix, 5.0);
    EXPECT_LT(between, 20.0);
}
