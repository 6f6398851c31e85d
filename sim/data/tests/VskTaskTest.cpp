#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Amx.h"
#include "TestSupport.h"
#include "task/VskFix.h"
#include "task/VskTask.h"
#include "task/VskTaskPoint.h"

namespace {

// Metres per degree of latitude along a meridian (sixty nautical miles).
constexpr double deg_m = 111120.0;
constexpr double t0 = 36000.0;  // 10:00

VskTaskPoint point(std::string const& name, double north_m, int oz, double radius, double angle1 = 0.0) {
    VskTaskPoint tp;
    tp.name = name;
    tp.latitude = north_m / deg_m;
    tp.longitude = 0.0;
    tp.oz = oz;
    tp.radius = radius;
    tp.angle1 = angle1;
    tp.auto_angle = false;
    return tp;
}

// A track along the zero meridian; positions in metres north of the equator.
struct Track {
    Track(double t, double north) : t(t), p(north) { add(); }
    // Flies at speed (m/s, negative southwards) for the given seconds, one fix
    // every 0.5 s.
    Track& fly(double speed, double seconds, std::uint16_t flags = 0) {
        for (int n = static_cast<int>(std::lround(seconds / 0.5)); n > 0; --n) {
            t += 0.5;
            p += speed * 0.5;
            add(flags);
        }
        return *this;
    }
    void add(std::uint16_t flags = 0) {
        VskFix f;
        f.time = static_cast<float>(t);
        f.latitude = p / deg_m;
        f.longitude = 0.0;
        f.altitude = 1000.0;
        f.flags = flags;
        fixes.push_back(f);
    }
    double t, p;
    std::vector<VskFix> fixes;
};

// Start cylinder at the equator, one turnpoint north of it, finish back at the
// start point: an out-and-return along the meridian.
VskTask outAndReturn(double tp_north, double tp_radius) {
    VskTask task;
    task.tps_ = {point("Start", 0, VskTaskPoint::CYLINDER, 1005.5), point("North", tp_north, VskTaskPoint::CYLINDER, tp_radius),
                 point("Home", 0, VskTaskPoint::CYLINDER, 505.5)};
    return task;
}

// North at 40 m/s from the start point to 19500 m, then back south past it.
Track outAndReturnTrack() {
    Track track(t0, 0.0);
    track.fly(40, 487.5).fly(-40, 500);
    return track;
}

void scoreAll(VskTask& task, std::vector<VskFix> const& fixes, int gate) {
    vttest::StderrCapture quiet;
    task.recalc(fixes.back().time, fixes, gate);
}

void scoreFixByFix(VskTask& task, std::vector<VskFix> const& fixes, int gate) {
    vttest::StderrCapture quiet;
    for (auto const& f : fixes) task.recalc(f.time, fixes, gate);
}

TEST(VskTaskScoringTest, OutAndReturnWithFinish) {
    // The start cylinder (1005.5 m) is left between the fixes at 1000 m and
    // 1020 m: the last inside step is 1005 m, 25.125 s after t0. The finish
    // (505.5 m) is entered between 520 m and 500 m: the last outside step is
    // 506 m, 962.35 s after t0.
    struct Case {
        double tp_north, tp_radius;
        double achieved_north;  // scored turnpoint position
    } cases[] = {
        // A small zone scores the turnpoint itself.
        {19300.5, 500.0, 19300.5},
        // A large one scores the fix that entered it (19020 m).
        {20010.5, 1000.0, 19020.0},
    };
    Track const track = outAndReturnTrack();
    for (auto const& c : cases) {
        for (bool by_fix : {false, true}) {
            SCOPED_TRACE(testing::Message() << "radius " << c.tp_radius << (by_fix ? " fix by fix" : " at once"));
            VskTask task = outAndReturn(c.tp_north, c.tp_radius);
            if (by_fix)
                scoreFixByFix(task, track.fixes, static_cast<int>(t0));
            else
                scoreAll(task, track.fixes, static_cast<int>(t0));
            EXPECT_TRUE(task.finished_);
            EXPECT_FALSE(task.outlanded_);
            EXPECT_EQ(task.curr_tp_, 2);
            EXPECT_NEAR(task.start_time_, t0 + 25.125, 1e-6);
            double const time = 962.35 - 25.125;
            double const dist = 2 * c.achieved_north;
            EXPECT_NEAR(task.task_time_, time, 1e-6);
            EXPECT_NEAR(task.dist_achieved_, dist, 1e-4);
            EXPECT_NEAR(task.completed_legs_, c.achieved_north, 1e-4);
            EXPECT_NEAR(task.speed_, dist / time * 3.6, 1e-6);
            ASSERT_EQ(task.achieved_pts_.size(), 2u);
            EXPECT_EQ(task.achieved_pts_[0].name, "Start");
            EXPECT_NEAR(task.achieved_pts_[1].latitude * deg_m, c.achieved_north, 1e-6);
        }
    }
}

TEST(VskTaskScoringTest, StateDuringTheFlight) {
    Track const track = outAndReturnTrack();
    VskTask task = outAndReturn(20010.5, 1000.0);
    struct Case {
        double t;  // after t0
        int curr_tp;
        double to_tp, achieved, bearing;
    } cases[] = {
        // Outbound at 8000 m: 12010.5 m short of the turnpoint, due north.
        {200, 1, 12010.5, 8000, 0},
        // Inbound at 11000 m, the turnpoint scored at 19020 m: home is due south.
        {700, 2, 11000, 19020 + 19020 - 11000, 180},
    };
    vttest::StderrCapture quiet;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.t);
        task.recalc(t0 + c.t, track.fixes, static_cast<int>(t0));
        EXPECT_EQ(task.curr_tp_, c.curr_tp);
        EXPECT_FALSE(task.finished_);
        EXPECT_NEAR(task.dist_to_tp_, c.to_tp, 1e-4);
        EXPECT_NEAR(task.bearing_to_tp_, c.bearing, 1e-9);
        EXPECT_NEAR(task.dist_achieved_, c.achieved, 1e-4);
        EXPECT_NEAR(task.task_time_, c.t - 25.125, 1e-6);
        EXPECT_NEAR(task.speed_, c.achieved / (c.t - 25.125) * 3.6, 1e-6);
    }
    // Back in time (a rewound replay): scoring restarts from the first fix.
    task.recalc(t0 + 200, track.fixes, static_cast<int>(t0));
    EXPECT_EQ(task.curr_tp_, 1);
    EXPECT_NEAR(task.dist_achieved_, 8000, 1e-4);
    EXPECT_EQ(task.achieved_pts_.size(), 1u);
    // Before the first fix nothing is examined.
    VskTask early = outAndReturn(20010.5, 1000.0);
    early.recalc(t0 - 1, track.fixes, static_cast<int>(t0));
    EXPECT_EQ(early.curr_tp_, 0);
    EXPECT_EQ(early.next_fix_, 0);
}

TEST(VskTaskScoringTest, StartGate) {
    Track const track = outAndReturnTrack();
    struct Case {
        double gate;  // after t0
        bool regatta;
        bool started;
        double start;  // after t0
    } cases[] = {
        {0, false, true, 25.125},
        // Armed while inside when the gate opens: still the moment of leaving.
        {10, false, true, 25.125},
        {10, true, true, 10},
        // Gate opens after the glider left the cylinder: no start.
        {30, false, false, 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "gate " << c.gate << (c.regatta ? " regatta" : ""));
        VskTask task = outAndReturn(20010.5, 1000.0);
        task.start_at_gate_time_ = c.regatta;
        int const gate = static_cast<int>(t0 + c.gate);
        vttest::StderrCapture quiet;
        task.recalc(t0 + 5, track.fixes, gate);
        // Armed only once the gate is open.
        EXPECT_EQ(task.in_start_zone_, c.gate <= 5);
        task.recalc(t0 + 300, track.fixes, gate);
        EXPECT_EQ(task.curr_tp_, c.started ? 1 : 0);
        EXPECT_FALSE(task.in_start_zone_);
        if (c.started) {
            EXPECT_NEAR(task.start_time_, t0 + c.start, 1e-6);
            EXPECT_NEAR(task.task_time_, 300 - c.start, 1e-6);
            ASSERT_EQ(task.achieved_pts_.size(), 1u);
            EXPECT_EQ(task.achieved_pts_[0].name, "Start");
        } else {
            EXPECT_EQ(task.dist_achieved_, 0.0);
            EXPECT_TRUE(task.achieved_pts_.empty());
        }
    }
}

TEST(VskTaskScoringTest, LineStartCountsOnlyInItsDirection) {
    // Line across the start point, to be crossed northwards (angle1 0).
    VskTask task;
    task.tps_ = {point("Line", 0, VskTaskPoint::LINE, 1005.5, 0.0),
                 point("Far", 50000, VskTaskPoint::CYLINDER, 500)};

    // Straight north: crossed between -7.5 m and 12.5 m; the last step south
    // of the line is -0.5 m, 12.675 s after t0.
    Track straight(t0, -507.5);
    straight.fly(40, 100);
    scoreAll(task, straight.fixes, static_cast<int>(t0));
    EXPECT_EQ(task.curr_tp_, 1);
    EXPECT_NEAR(task.start_time_, t0 + 12.675, 1e-6);

    // Southwards over the line and out through the back of the zone: no
    // start. Back north over the line: started then (-7.5 m at 67.5 s).
    Track back(t0, 492.5);
    back.fly(-40, 40);
    VskTask wrong = task;
    wrong.initTaskCalculations();
    scoreAll(wrong, back.fixes, static_cast<int>(t0));
    EXPECT_EQ(wrong.curr_tp_, 0);
    EXPECT_TRUE(wrong.achieved_pts_.empty());
    back.fly(40, 60);
    scoreAll(wrong, back.fixes, static_cast<int>(t0));
    EXPECT_EQ(wrong.curr_tp_, 1);
    EXPECT_NEAR(wrong.start_time_, t0 + 67.675, 1e-6);
}

TEST(VskTaskScoringTest, LandingAndMotor) {
    struct Case {
        double before_landing;  // seconds flown north after t0
        std::uint16_t flag;
        bool outlanded;
        double dist;
        double speed;  // -1 for none
    } cases[] = {
        {200, VskFix::ON_GROUND, true, 8000, 8000 / (200.5 - 25.125) * 3.6},
        {200, VskFix::MOTOR, true, 8000, 8000 / (200.5 - 25.125) * 3.6},
        // Too short for a speed.
        {100, VskFix::ON_GROUND, true, 4000, -1},
        // Still in the start cylinder: no task flown yet.
        {10, VskFix::ON_GROUND, false, 0, -1},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before_landing << " s, flag " << c.flag);
        Track track(t0, 0.0);
        track.fly(40, c.before_landing).fly(0, 60, c.flag);
        for (bool by_fix : {false, true}) {
            VskTask task = outAndReturn(20010.5, 1000.0);
            if (by_fix)
                scoreFixByFix(task, track.fixes, static_cast<int>(t0));
            else
                scoreAll(task, track.fixes, static_cast<int>(t0));
            EXPECT_EQ(task.outlanded_, c.outlanded);
            EXPECT_FALSE(task.finished_);
            EXPECT_NEAR(task.dist_achieved_, c.dist, 1e-4);
            EXPECT_NEAR(task.speed_, c.speed, 1e-6);
            if (c.outlanded) {
                EXPECT_EQ(task.curr_tp_, 0);
                EXPECT_NEAR(task.task_time_, c.before_landing + 0.5 - 25.125, 1e-6);
            } else {
                EXPECT_EQ(task.curr_tp_, 1);
                EXPECT_TRUE(task.in_start_zone_);
            }
        }
    }
}

TEST(VskTaskScoringTest, IgnoredFixesAndBadTracks) {
    Track track = outAndReturnTrack();
    // A glitch in the middle of the outbound leg jumps onto the finish point.
    VskFix& glitch = track.fixes[400];
    glitch.latitude = 0.0;
    glitch.flags = VskFix::IGNORE;
    VskTask task = outAndReturn(20010.5, 1000.0);
    scoreAll(task, track.fixes, static_cast<int>(t0));
    EXPECT_TRUE(task.finished_);
    EXPECT_NEAR(task.dist_achieved_, 2 * 19020.0, 1e-4);

    // A task without a finish, or no fixes: nothing happens.
    VskTask lone;
    lone.tps_ = {point("Only", 0, VskTaskPoint::CYLINDER, 1000)};
    scoreAll(lone, track.fixes, static_cast<int>(t0));
    EXPECT_EQ(lone.curr_tp_, 0);
    EXPECT_EQ(lone.speed_, 0.0);
    VskTask none = outAndReturn(20010.5, 1000.0);
    none.recalc(t0 + 100, {}, static_cast<int>(t0));
    EXPECT_EQ(none.curr_tp_, 0);
    EXPECT_EQ(none.speed_, 0.0);

    // Corrupt fix times beyond any whole number of seconds: a time past the
    // gate arms the start, one that is not a number does not.
    for (float const bad : {1e20f, std::nanf("")}) {
        SCOPED_TRACE(bad);
        VskTask armed = outAndReturn(20010.5, 1000.0);
        VskFix fix;
        fix.time = bad;
        armed.recalc(1e30, {fix}, 0);
        EXPECT_EQ(armed.in_start_zone_, !std::isnan(bad));
    }

    // A shorter track than the one scored before restarts the scoring.
    Track shorter(t0, 0.0);
    shorter.fly(40, 50);
    scoreAll(task, shorter.fixes, static_cast<int>(t0));
    EXPECT_FALSE(task.finished_);
    EXPECT_EQ(task.curr_tp_, 1);
    EXPECT_NEAR(task.dist_achieved_, 2000, 1e-4);
}

TEST(VskTaskPointTest, ZoneTests) {
    VskTaskPoint tp;
    tp.latitude = 0.0;
    tp.longitude = 0.0;
    tp.radius = 1000.0;
    // Bearing b from the aircraft to the point: the aircraft stands 500 m
    // from the point in the direction b + 180.
    auto inside = [&tp](double bearing, double dist = 500.0, double alt = 0.0) {
        double const a = (bearing + 180.0) * Amx::deg_to_rad;
        return tp.isInside(dist * std::cos(a) / deg_m, dist * std::sin(a) / deg_m, alt);
    };
    struct Case {
        int oz;
        double angle1, angle2;
        double bearing;
        bool inside;
    } cases[] = {
        {VskTaskPoint::SECTOR, 10, 45, 340, true},   {VskTaskPoint::SECTOR, 10, 45, 60, false},
        {VskTaskPoint::SECTOR, 10, 45, 54, true},    {VskTaskPoint::SECTOR, 10, 45, 326, true},
        {VskTaskPoint::SECTOR, 10, 45, 190, false},  {VskTaskPoint::SECTOR, 350, 45, 20, true},
        {VskTaskPoint::SECTOR, 0, 180, 179, true},   {VskTaskPoint::SECTOR, 0, 180, 181, true},
        {VskTaskPoint::LINE, 90, 180, 1, true},      {VskTaskPoint::LINE, 90, 180, 179, true},
        {VskTaskPoint::LINE, 90, 180, 200, false},   {VskTaskPoint::LINE, 90, 180, 359, false},
        {VskTaskPoint::CYLINDER, 90, 45, 270, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "oz " << c.oz << " angle1 " << c.angle1 << " bearing " << c.bearing);
        tp.oz = c.oz;
        tp.angle1 = c.angle1;
        tp.angle2 = c.angle2;
        EXPECT_EQ(inside(c.bearing), c.inside);
        // Never beyond the radius or above the altitude limit.
        EXPECT_FALSE(inside(c.bearing, 1001.0));
        tp.alt_limit = 2000.0;
        EXPECT_EQ(inside(c.bearing, 500.0, 2000.0), c.inside);
        EXPECT_FALSE(inside(c.bearing, 500.0, 2000.5));
        tp.alt_limit = 99999.0;
    }
    // A whole-circle sector leaves out only the direction exactly opposite.
    tp.oz = VskTaskPoint::SECTOR;
    tp.angle1 = 0.0;
    tp.angle2 = 180.0;
    EXPECT_FALSE(tp.isInside(500.0 / deg_m, 0.0, 0.0));   // bearing 180
    EXPECT_TRUE(tp.isInside(-500.0 / deg_m, 0.0, 0.0));   // bearing 0
}

TEST(VskTaskPointTest, Equality) {
    VskTaskPoint a = point("A", 1000, VskTaskPoint::SECTOR, 3000, 45);
    a.auto_angle = true;
    VskTaskPoint b = a;
    vttest::StderrCapture err;
    EXPECT_TRUE(a == b);
    // Both angles derived automatically: angle1 does not count.
    b.angle1 = 120;
    EXPECT_TRUE(a == b);
    b.auto_angle = false;
    EXPECT_FALSE(a == b);
    b = a;
    b.radius += 0.00001;
    EXPECT_FALSE(a == b);
    b = a;
    b.oz = VskTaskPoint::LINE;
    EXPECT_FALSE(a == b);
    b = a;
    b.alt_limit = 1000;
    EXPECT_FALSE(a == b);
    b = a;
    b.angle2 = 44;
    EXPECT_FALSE(a == b);
    b = a;
    b.name = "B";
    EXPECT_FALSE(a == b);
    std::string const trace = err.text();
    EXPECT_NE(trace.find("tp1\n"), std::string::npos);
    EXPECT_NE(trace.find("tp7\nok\n"), std::string::npos);
}

TEST(VskTaskTest, DistancesDescriptionAndManualAdvance) {
    VskTask task;
    EXPECT_EQ(task.total_dist_, -1.0);
    EXPECT_EQ(task.genDescStr(), "");
    task.tps_ = {point("A", 0, 0, 500), point("B", 10000, 0, 500), point("C", 4000, 0, 500)};
    EXPECT_EQ(task.genDescStr(), "A - B - C");
    task.calcTotalDist();
    EXPECT_NEAR(task.total_dist_, 16000, 1e-6);

    task.curr_tp_ = 0;
    task.nextTP();
    EXPECT_EQ(task.curr_tp_, 1);
    EXPECT_NEAR(task.leg_dist_, 10000, 1e-6);
    EXPECT_NEAR(task.leg_bearing_, 0, 1e-9);
    task.nextTP();
    EXPECT_EQ(task.curr_tp_, 2);
    EXPECT_NEAR(task.completed_legs_, 10000, 1e-6);
    EXPECT_NEAR(task.leg_dist_, 6000, 1e-6);
    EXPECT_NEAR(task.leg_bearing_, 180, 1e-9);
    // Not past the finish.
    task.nextTP();
    EXPECT_EQ(task.curr_tp_, 2);

    // 3000 m short of C on the second leg: 13000 m flown.
    task.task_time_ = 1300;
    task.updateStats(7000 / deg_m, 0.0);
    EXPECT_NEAR(task.dist_achieved_, 13000, 1e-6);
    EXPECT_NEAR(task.speed_, 36.0, 1e-6);
    EXPECT_EQ(task.stats_time_, 1300);
    task.updateStats(20000 / deg_m, 0.0);
    EXPECT_NEAR(task.dist_achieved_, 0, 1e-6);
    EXPECT_EQ(task.speed_, -1.0);

    task.clear();
    EXPECT_TRUE(task.tps_.empty());
    EXPECT_EQ(task.total_dist_, -1.0);
    EXPECT_EQ(task.curr_tp_, 0);
}

TEST(VskTaskTest, ForcedFixAtTheTurnpoint) {
    VskTask task;
    task.tps_ = {point("S", 0, 0, 500), point("T", 10000, 0, 500), point("F", 0, 0, 500)};
    task.curr_tp_ = 1;
    auto fix = [](float t, double north, double alt = 1000) {
        VskFix f;
        f.time = t;
        f.latitude = north / deg_m;
        f.altitude = alt;
        return f;
    };
    struct Case {
        std::vector<VskFix> fixes;
        std::size_t at;  // index of the inserted fix; fixes.size() for none
        float time;
        double alt;
    } cases[] = {
        // Nearest is the first: 10 s before it, at its altitude.
        {{fix(100, 9000, 800), fix(110, 8000), fix(120, 7000)}, 0, 90, 800},
        // Longer gap after the nearest fix: between it and the next.
        {{fix(100, 8000), fix(104, 9300, 600), fix(120, 8000, 1000)}, 2, 112, 800},
        // Longer gap before: between the previous one and it.
        {{fix(100, 8000, 400), fix(110, 9300, 600), fix(112, 8000)}, 1, 105, 500},
        // A fix in the zone already, or the nearest still the newest.
        {{fix(100, 8000), fix(110, 9800), fix(120, 8000)}, 3, 0, 0},
        {{fix(100, 8000), fix(110, 9000)}, 2, 0, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.at);
        std::vector<VskFix> fixes = c.fixes;
        vttest::StderrCapture err;
        task.forceTPFix(fixes);
        if (c.at == c.fixes.size()) {
            EXPECT_EQ(fixes.size(), c.fixes.size());
            EXPECT_NE(err.text().find("forceTPFix: "), std::string::npos);
            continue;
        }
        ASSERT_EQ(fixes.size(), c.fixes.size() + 1);
        EXPECT_EQ(fixes[c.at].time, c.time);
        EXPECT_EQ(fixes[c.at].altitude, c.alt);
        EXPECT_NEAR(fixes[c.at].latitude * deg_m, 10000, 1e-9);
        EXPECT_EQ(fixes[c.at].longitude, 0.0);
        EXPECT_EQ(fixes[c.at].flags, 0);
    }
}

}  // namespace

namespace {

// Random tasks scored over random tracks, fix by fix and whole, with the
// track growing, shrinking and going back in time between calls: the state
// stays within the task and the track.
TEST(VskTaskScoringTest, RandomTracksKeepTheStateInRange) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> near(-0.05, 0.05);
    vttest::StderrCapture quiet;
    for (int round = 0; round < 300; ++round) {
        VskTask task;
        int const points = 2 + static_cast<int>(rng() % 4);
        for (int p = 0; p < points; ++p) {
            VskTaskPoint tp = point("P" + std::to_string(p), near(rng) * deg_m, static_cast<int>(rng() % 3),
                                    200.0 + rng() % 3000, static_cast<double>(rng() % 360));
            tp.angle2 = static_cast<double>(rng() % 181);
            task.tps_.push_back(tp);
        }
        std::vector<VskFix> fixes;
        float t = 1000.0f;
        int const count = static_cast<int>(rng() % 200);
        for (int i = 0; i < count; ++i) {
            VskFix f;
            t += static_cast<float>(rng() % 5) - 0.5f;  // now and then a step back
            f.time = t;
            f.latitude = near(rng);
            f.longitude = near(rng);
            f.altitude = static_cast<double>(rng() % 3000);
            f.flags = static_cast<std::uint16_t>(rng() % 8 == 0 ? rng() % 8 : 0);
            fixes.push_back(f);
        }
        int const gate = 1000 + static_cast<int>(rng() % 100);
        for (std::size_t n = 0; n <= fixes.size(); n += 1 + rng() % 7) {
            std::vector<VskFix> const part(fixes.begin(), fixes.begin() + static_cast<std::ptrdiff_t>(n));
            double const now = n > 0 ? part.back().time + (rng() % 4 == 0 ? -50.0 : 0.0) : t;
            task.recalc(now, part, gate);
            ASSERT_GE(task.curr_tp_, 0);
            ASSERT_LT(task.curr_tp_, points);
            ASSERT_LE(task.achieved_pts_.size(), static_cast<std::size_t>(points));
            if (!part.empty()) {
                ASSERT_LT(task.next_fix_, static_cast<int>(part.size()));
            }
            ASSERT_GE(task.dist_achieved_, 0.0);
            task.updateStats(near(rng), near(rng));
            if (rng() % 10 == 0) task.nextTP();
            if (rng() % 10 == 0) {
                std::vector<VskFix> copy = part;
                task.forceTPFix(copy);
                ASSERT_LE(copy.size(), part.size() + 1);
            }
        }
        task.recalc(t + 1, fixes, gate);
    }
}

}  // namespace
