// The made-up flight read back from its file: a fix every interval, the
// tow straight out and climbing, the release seen as the first drop, each
// thermal a climb of its circles, and the flight staying about the field.

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "IGC.h"
#include "TestSupport.h"
#include "VtIgcSynth.h"

namespace {

struct Track {
    std::vector<double> t, lat, lon, alt;
};

Track readBack(VtIgc::Flight const& f) {
    vttest::TempDir dir;
    std::string const path = dir.file("flight.igc");
    EXPECT_TRUE(VtIgc::synthesize(f).save(path));
    IGC::LogFile log;
    EXPECT_TRUE(log.load(path));
    Track tr;
    for (int i = 0; i < log.getNumFixes(); ++i) {
        IGC::Fix const& x = log.getFix(i);
        tr.t.push_back(x.time_.hour_ * 3600 + x.time_.minute_ * 60 + x.time_.second_);
        tr.lat.push_back(x.pos_.getLatitude());
        tr.lon.push_back(x.pos_.getLongitude());
        tr.alt.push_back(log.getAltitude(i));
    }
    EXPECT_EQ(log.pilot_, f.pilot);
    EXPECT_EQ(log.competition_id_, f.comp_id);
    return tr;
}

TEST(VtIgcSynthTest, TowReleaseAndClimbs) {
    VtIgc::Flight f;
    Track const tr = readBack(f);
    ASSERT_GT(tr.t.size(), 100u);
    for (std::size_t i = 1; i < tr.t.size(); ++i) ASSERT_EQ(tr.t[i] - tr.t[i - 1], f.interval) << i;
    EXPECT_EQ(tr.t.front(), f.start);
    auto at = [&](double seconds) { return static_cast<std::size_t>(seconds / f.interval); };

    // The tow: north along the meridian, 2.5 m/s up.
    std::size_t const wait_end = at(30), release = at(VtIgc::releaseTime(f));
    EXPECT_DOUBLE_EQ(tr.alt[wait_end], f.elevation);
    EXPECT_NEAR(tr.alt[release] - tr.alt[wait_end], f.tow_climb * f.tow_time, 2);
    EXPECT_NEAR(tr.lon[release], f.lon, 1e-5);
    EXPECT_NEAR((tr.lat[release] - f.lat) * 111320, f.tow_speed * f.tow_time, 0.01 * f.tow_speed * f.tow_time);
    // Released: the highest point of the tow is where the first drop begins.
    IGC::LogFile log = VtIgc::synthesize(f);
    int const drop = log.findTowRelease(3);
    EXPECT_GT(drop, static_cast<int>(release));
    EXPECT_LT(drop, static_cast<int>(release + at(10)));

    // Each thermal climbs its circles' worth; each glide sinks.
    double const circle = f.turns * f.turn_time, cycle = circle + f.glide_time;
    double const first = VtIgc::releaseTime(f) + 10;
    for (int k = 0; k < f.climbs; ++k) {
        SCOPED_TRACE(k);
        double const c0 = first + k * cycle;
        EXPECT_NEAR(tr.alt[at(c0 + circle)] - tr.alt[at(c0)], f.climb_rate * circle, 2);
        EXPECT_NEAR(tr.alt[at(c0 + cycle)] - tr.alt[at(c0 + circle)], -f.glide_sink * f.glide_time, 2);
        // A whole circle comes back near where it began.
        double const d = std::hypot((tr.lat[at(c0 + f.turn_time)] - tr.lat[at(c0)]) * 111320,
                                    (tr.lon[at(c0 + f.turn_time)] - tr.lon[at(c0)]) * 111320 * std::cos(0.77));
        EXPECT_LT(d, 2 * f.circle_speed * f.interval);
    }
    for (std::size_t i = 0; i < tr.t.size(); ++i)
        ASSERT_LT(std::hypot(tr.lat[i] - f.lat, tr.lon[i] - f.lon) * 111320, 15000) << i;
}

TEST(VtIgcSynthTest, ClockWrapsAtMidnight) {
    VtIgc::Flight f;
    f.start = 86400 - 60;
    f.climbs = 0;
    Track const tr = readBack(f);
    EXPECT_EQ(tr.t.front(), 86340);
    EXPECT_LT(tr.t.back(), 600);
}

}  // namespace
