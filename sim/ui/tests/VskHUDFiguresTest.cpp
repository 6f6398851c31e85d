// The numbers and texts of the HUD's pages and indicators, apart from the
// drawing.

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "VskAircraftState.h"
#include "hud/VskHUDFigures.h"
#include "hud/VskHUDTexts.h"

namespace {

using Segs = std::vector<std::pair<int, int>>;

// Turns the segments into plain pairs, which the test library can compare and print as a whole.
Segs segments(double fraction) {
    Segs out;
    for (auto const& s : VskHUDFigures::barSegments(fraction)) out.emplace_back(s.from, s.to);
    return out;
}

// The deviation is bearing minus track, taken the short way round, divided by 60 degrees and held
// within -1 to 1: 200 from 90 is 110 degrees and gives 1. The bar is 80 pixels at full length, in
// pieces of 8 with gaps of 2, starting at pixel 4. Half deviation is 40 pixels, which cuts the
// fourth piece to 34..40; 0.05 is 4 pixels and shows nothing.
TEST(VskHUDFiguresTest, NavigationBarFollowsTheCourseDeviation) {
    Segs const full{{4, 12}, {14, 22}, {24, 32}, {34, 42}, {44, 52}, {54, 62}, {64, 72}, {74, 80}};
    struct Case {
        double bearing, track;
        double deviation;  // signed, before the bar
        Segs segs;
    } const cases[] = {
        {30.0, 0.0, 0.5, {{4, 12}, {14, 22}, {24, 32}, {34, 40}}},
        {0.0, 30.0, -0.5, {{4, 12}, {14, 22}, {24, 32}, {34, 40}}},
        // Across north: 350 seen from 20 lies 30 degrees to the left.
        {350.0, 20.0, -0.5, {{4, 12}, {14, 22}, {24, 32}, {34, 40}}},
        {60.0, 0.0, 1.0, full},
        {200.0, 90.0, 1.0, full},
        {3.0, 0.0, 0.05, {}},
        {0.0, 0.0, 0.0, {}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bearing << " from " << c.track);
        double const d = VskHUDFigures::courseDeviation(c.bearing, c.track);
        EXPECT_NEAR(d, c.deviation, 1e-12);
        // The segments come from the computed deviation, not the table's, so a tiny rounding error
        // there must not move a pixel. The sign does not change the pieces: 0.5 and -0.5 give the
        // same list.
        EXPECT_EQ(segments(d), c.segs);
    }
    // Five pixels is the first length that shows beside the tick.
    EXPECT_EQ(segments(5.0 / 80.0), (Segs{{4, 5}}));
}

// Flying 20 faster than a target of 100 gives 0.4 and 20 slower gives -0.4, with larger
// differences stopped at 1 and -1. A value of 0.4 is 32 pixels, which fills the third piece
// exactly and does not reach the fourth at 34.
TEST(VskHUDFiguresTest, SpeedToFlyBarGrowsUpWhenTooFast) {
    double const fast = VskHUDFigures::stfDeviation(120.0, 100.0);
    EXPECT_DOUBLE_EQ(fast, 0.4);
    EXPECT_EQ(segments(fast), (Segs{{4, 12}, {14, 22}, {24, 32}}));
    EXPECT_DOUBLE_EQ(VskHUDFigures::stfDeviation(80.0, 100.0), -0.4);
    EXPECT_DOUBLE_EQ(VskHUDFigures::stfDeviation(300.0, 100.0), 1.0);
    EXPECT_DOUBLE_EQ(VskHUDFigures::stfDeviation(0.0, 100.0), -1.0);
}

// Zero speed with zero sink has no defined loss, so the function returns false. Zero speed with
// some sink would lose height without end, and that is shown as the lower limit of -9999. The same
// limit catches large finite losses: 400 s at 50 m/s is 20000 m, far more than the 1000 m at hand.
TEST(VskHUDFiguresTest, FinalGlideHeightIsMissingOnlyWhenItIsNoNumber) {
    struct Case {
        char const* what;
        double avg, sink;
        bool shown;
        double height;
    } const cases[] = {
        // 10 km at 90 km/h sinking 1 m/s costs 400 m of the 1000 m.
        {"glide", 90.0, -1.0, true, 600.0},
        {"no speed, no sink", 0.0, 0.0, false, 0.0},
        {"no speed", 0.0, -1.0, true, -9999.0},
        {"no sink", 90.0, 0.0, true, 1000.0},
        {"far below", 90.0, -50.0, true, -9999.0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // A value no case produces, so the check below can tell that a refused call left the
        // output alone.
        double h = 12345.0;
        EXPECT_EQ(VskHUDFigures::finalGlideHeight(1200.0, 200.0, 10000.0, c.avg, c.sink, h), c.shown);
        if (c.shown)
            EXPECT_NEAR(h, c.height, 1e-9);
        else
            EXPECT_EQ(h, 12345.0);
    }
}

// The inputs are the components the air moves along, so a negative north part is wind from the
// north. The angle is the direction of that movement plus pi: an east part of 5 gives pi/2 + pi =
// 1.5 pi, which is west. In the cockpit the track is taken off, so wind from the north on track 90
// moves to 1.5 pi. Angles are compared as returned, not reduced to one turn, so 2.5 pi would not
// match 0.5 pi.
TEST(VskHUDFiguresTest, WindArrowShowsWhereTheWindComesFrom) {
    double const pi = std::numbers::pi;
    struct Case {
        char const* what;
        double north, east;
        bool cockpit;
        double track;
        double theta, symbol;
    } const cases[] = {
        {"calm: below the centre", 0.0, 0.0, false, 45.0, pi, 45.0},
        {"from the north: on top, not reduced", -5.0, 0.0, false, 0.0, 2.0 * pi, 0.0},
        {"from the west", 0.0, 5.0, false, 10.0, 1.5 * pi, 10.0},
        {"cockpit, track 0", -5.0, 0.0, true, 0.0, 2.0 * pi, 0.0},
        {"cockpit, track 90: on the left", -5.0, 0.0, true, 90.0, 1.5 * pi, 0.0},
        {"cockpit, track 270: on the right", -5.0, 0.0, true, 270.0, 2.5 * pi, 0.0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto const a = VskHUDFigures::windArrow(c.north, c.east, c.cockpit, c.track);
        EXPECT_NEAR(a.theta, c.theta, 1e-12);
        // Outside the cockpit the symbol turns with the track, while in the cockpit it stays at 0
        // and the arrow turns instead.
        EXPECT_EQ(a.symbol_heading, c.symbol);
    }
}

// Without horizontal movement there is no direction to compute, so the heading stands in. Once the
// aircraft moves, the heading of 123 still set here must have no influence, nor must the 3.0 of
// vertical speed. The result counts upward from north, so west is 270 and not -90.
TEST(VskHUDFiguresTest, TrackIsTheDirectionOverGround) {
    VskAircraftState s;
    s.heading_deg_ = 123.0;
    EXPECT_EQ(VskHUDFigures::trackAngle(s), 123.0) << "standing still";
    struct Case {
        double n, e, track;
    } const cases[] = {{10, 0, 0}, {0, 10, 90}, {-10, 0, 180}, {0, -10, 270}, {10, -10, 315}};
    for (auto const& c : cases) {
        s.v_ned_ = AmxVector3d(c.n, c.e, 3.0);
        EXPECT_NEAR(VskHUDFigures::trackAngle(s), c.track, 1e-9) << c.n << ", " << c.e;
    }
}

// The box is centred 50 pixels from the right edge and at y = 50, and reaches 30 pixels each way.
// Half elevator gives 50 - 15 = 35; elevator 0.8 with trim 0.5 makes 1.3, is held at 1 and gives
// 20.
TEST(VskHUDFiguresTest, ControlMarkersStayInTheirBox) {
    int const W = 1024;
    struct Case {
        double aileron, elevator, trim;
        float x, y;
    } const cases[] = {
        {0.0, 0.0, 0.0, W - 50.0f, 50.0f},
        // Trim adds to the elevator and the sum stops at the box.
        {0.0, 0.8, 0.5, W - 50.0f, 20.0f},
        {0.0, -0.8, -0.5, W - 50.0f, 80.0f},
        {-1.0, 0.0, 0.0, W - 80.0f, 50.0f},
        {1.0, 0.5, 0.0, W - 20.0f, 35.0f},
    };
    for (auto const& c : cases) {
        auto const p = VskHUDFigures::stickMarker(c.aileron, c.elevator, c.trim, W);
        EXPECT_FLOAT_EQ(p.x, c.x) << c.aileron;
        EXPECT_FLOAT_EQ(p.y, c.y) << c.elevator << " + " << c.trim;
    }
    EXPECT_FLOAT_EQ(VskHUDFigures::pedalMarkerX(-1.0, W), W - 80.0f);
    // The two vertical scales share the range 20 to 80 but run opposite ways: this one falls from
    // 80 as the value grows, and idleAtBottomY rises from 20, so 0.5 gives 50.
    EXPECT_FLOAT_EQ(VskHUDFigures::retractedAtTopY(0.0), 80.0f);
    EXPECT_FLOAT_EQ(VskHUDFigures::retractedAtTopY(1.0), 20.0f);
    EXPECT_FLOAT_EQ(VskHUDFigures::idleAtBottomY(0.0), 20.0f);
    EXPECT_FLOAT_EQ(VskHUDFigures::idleAtBottomY(0.5), 50.0f);
}

// The started flag outranks the clock: with it set, a start 3725 s ahead no longer counts down.
// Finished outranks the task point reached, as the last row has both.
TEST(VskHUDTextsTest, TaskStatusCountsDownThenTellsTheState) {
    using VskHUDTexts::TaskState;
    // The simulation clock is in milliseconds and the start in whole seconds. The extra 999 ms
    // must be dropped, not rounded up: 3725 s is 1 h 2 min 5 s, and rounding the clock up would
    // show 01:02:04.
    auto state = [](bool started, std::int64_t ahead, bool race) {
        TaskState t;
        t.race_started = started;
        t.sim_time_ms = 36000u * 1000u + 999u;
        t.race_start = 36000 + ahead;
        t.race = race;
        return t;
    };
    struct Case {
        char const* what;
        TaskState t;
        char const* text;
    } cases[] = {
        {"race ahead", state(false, 3725, true), "Race start in 01:02:05"},
        {"gate ahead", state(false, 3725, false), "Start gate closed - opens in 01:02:05"},
        {"gate reached", state(false, 0, false), "Not started"},
        {"race reached", state(false, 0, true), "Race has started"},
        // Not a countdown to a day ahead.
        {"gate passed, not yet opened", state(false, -5, false), "Not started"},
        {"gate open", state(true, 3725, false), "Not started"},
        {"in the sector", state(true, 0, false), "In start sector"},
        {"on task", state(true, 0, false), "On Task"},
        {"finished", state(true, 0, true), "Task finished"},
    };
    // These indices name rows of the table above, so a row added before them shifts which case
    // gets which field.
    cases[6].t.in_start_sector = true;
    cases[7].t.curr_tp = 2;
    cases[8].t.finished = true;
    cases[8].t.curr_tp = 3;
    for (auto const& c : cases) EXPECT_EQ(VskHUDTexts::taskStatus(c.t), c.text) << c.what;
}

TEST(VskHUDTextsTest, PageTexts) {
    EXPECT_EQ(VskHUDTexts::pilotLabel("", "Jane Doe"), "Jane Doe");
    EXPECT_EQ(VskHUDTexts::pilotLabel("XY", "Jane Doe"), "XY - Jane Doe");

    // Only a speed above zero is printed; zero, a negative value and not-a-number all read N/A, in
    // either unit. 92.5 km/h divided by 1.852 is 49.946, hence 49.9 kts.
    struct Avg {
        char const* prefix;
        double kmh;
        bool imperial;
        char const* text;
    } const avgs[] = {
        {"Avg: ", 92.5, false, "Avg: 92.5 km/h"},      {"Avg: ", 0.0, false, "Avg: N/A"},
        {"Avg: ", -1.0, false, "Avg: N/A"},           {"Avg: ", 92.5, true, "Avg: 49.9 kts"},
        {"Average speed: ", 0.0, true, "Average speed: N/A"},
        {"Avg: ", std::numeric_limits<double>::quiet_NaN(), false, "Avg: N/A"},
    };
    for (auto const& a : avgs) EXPECT_EQ(VskHUDTexts::averageSpeed(a.prefix, a.kmh, a.imperial), a.text);

    // The sign goes into the letter and the figures are of the absolute value. Zero takes the
    // second letter, because only values above zero take the first.
    EXPECT_EQ(VskHUDTexts::degMinSec(-33.5, 'N', 'S'), "33:30:00S");
    EXPECT_EQ(VskHUDTexts::degMinSec(0.0, 'E', 'W'), "00:00:00W");
    EXPECT_EQ(VskHUDTexts::degMinSec(151.25, 'E', 'W'), "151:15:00E");

    EXPECT_EQ(VskHUDTexts::replayTime(36000.0, 0), "10:00:00 UTC");
    EXPECT_EQ(VskHUDTexts::replayTime(36000.0, 2), "12:00:00  ");
    EXPECT_EQ(VskHUDTexts::replayTime(36000.9, 0), "10:00:00 UTC");
    // The time wraps at midnight: 89999 s less 86400 is 3599, or 00:59:59. The suffix UTC is used
    // just for offset 0, with two blanks in its place otherwise.
    EXPECT_EQ(VskHUDTexts::replayTime(86399.0 + 3600.0, 0), "00:59:59 UTC");
    // Early in the UTC day, west of Greenwich: the evening before.
    EXPECT_EQ(VskHUDTexts::replayTime(3600.0, -5), "20:00:00  ");
}

// On means fully on, not merely away from off. Magneto positions from 3 up read Both, while a
// single magneto shows its number and counts as not on. The fuel valve takes its number of
// positions as the limit: with two, position 1 is partial, and 2 or beyond reads All.
TEST(VskHUDTextsTest, EngineSwitchesReadOnOrOff) {
    struct Case {
        int position;
        char const* text;
        bool on;
    } const magnetos[] = {{3, "Magnetos: Both", true}, {4, "Magnetos: Both", true}, {2, "Magnetos: 2", false},
                          {1, "Magnetos: 1", false},   {0, "Magnetos: off", false}, {-1, "Magnetos: off", false}};
    for (auto const& c : magnetos) {
        auto const s = VskHUDTexts::magnetos(c.position);
        EXPECT_EQ(s.text, c.text);
        EXPECT_EQ(s.on, c.on) << c.position;
    }
    struct Valve {
        int position, positions;
        char const* text;
        bool on;
    } const valves[] = {{0, 2, "Fuel Valve: off", false},
                        {1, 2, "Fuel Valve: 1", false},
                        {2, 2, "Fuel Valve: All", true},
                        {3, 2, "Fuel Valve: All", true}};
    for (auto const& c : valves) {
        auto const s = VskHUDTexts::fuelValve(c.position, c.positions);
        EXPECT_EQ(s.text, c.text);
        EXPECT_EQ(s.on, c.on) << c.position;
    }
}

}  // namespace
