// The script aircraft: IGC files loaded onto the terrain and across
// midnight, the linear and circle paths with their air data, attitude,
// controls and automatic gear, the base altitude and live fixes.

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AllocationWatch.h"
#include "Amx.h"
#include "IGC.h"
#include "ReplayFlight.h"
#include "VskAircraftControls.h"
#include "VskScriptAircraft.h"
#include "hooks/VskRibbonHook.h"

namespace {

using PosFix = VskPlaybackAircraft::PosFix;

struct Flight {
    vttest::FakeSimulation sim;
    vttest::FakeFlightModule module{sim};
    vttest::TempDir dir;
};

double north(double m) { return 47.0 + m * Tzx::meters_to_deg; }
double east(double m) { return 8.0 + m * Tzx::meters_to_deg / std::cos(47.0 * Amx::deg_to_rad); }

// An IGC file of records (seconds of the day, metres north, altitude).
struct Record {
    int t;
    double north;
    int alt;
    char validity = 'A';
};

std::string writeIGC(Flight const& f, std::vector<Record> const& records, std::string const& recorder = "Logger") {
    IGC::LogFile igc;
    igc.fr_type_ = recorder;
    igc.pilot_ = "A. Pilot";
    igc.glider_type_ = "Std Cirrus";
    igc.competition_id_ = "AP";
    igc.date_ = IGC::Date(5, 8, 25);
    for (Record const& r : records)
        igc.addFix(r.t / 3600, r.t / 60 % 60, r.t % 60, north(r.north), 8.0, r.alt, r.alt, r.validity);
    std::string const path = f.dir.file("track.igc");
    EXPECT_TRUE(igc.save(path));
    return path;
}

PosFix fixNE(double t, double n, double e, double alt) {
    return PosFix{static_cast<float>(t), static_cast<float>(north(n)), static_cast<float>(east(e)),
                  static_cast<float>(alt)};
}

void withControls(VskScriptAircraft& a) {
    a.controls_ = new VskAircraftControls;
    a.controls_->gear_down_ = true;
}

}  // namespace

TEST(VskScriptAircraft, LoadsAFileAcrossMidnight) {
    Flight f;
    VskScriptAircraft a;
    ASSERT_TRUE(a.loadIGCLog(std::string(VT_TEST_DATA) + "/midnight.igc", f.module.terrain_, false, false));
    ASSERT_EQ(a.pos_fixes_.size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(a.pos_fixes_[static_cast<std::size_t>(i)].time_, 86390.0f + 5 * i);
    EXPECT_DOUBLE_EQ(a.curr_time_, 86390.0);
    EXPECT_EQ(a.pilot_name_, "Night Owl");
    EXPECT_EQ(a.comp_id_, "NO");
    EXPECT_EQ(a.date_text_, "1/7 26");
    EXPECT_EQ(a.samples_per_fix_, 6);
    EXPECT_EQ(a.fixes_.size(), 6u + 6u);  // densified, one fix behind
}

TEST(VskScriptAircraft, FixesADayApartCostInProportionToTheirNumber) {
    // tests/data/make_dayapart.py: 400 fixes, the clock alternating between
    // 00:00:00 and 23:59:59; 15 KB once asked for 34 million samples.
    Flight f;
    VskScriptAircraft a;
    std::string const path = std::string(VT_TEST_DATA) + "/dayapart.igc";
    std::size_t total = 0;
    {
        vttest::StderrCapture quiet;
        vttest::AllocationWatch watch;
        ASSERT_TRUE(a.loadIGCLog(path, f.module.terrain_, false, false));
        total = watch.total();
    }
    EXPECT_EQ(a.samples_per_fix_, 86400);
    EXPECT_GT(a.pos_fixes_.size(), 300u);
    EXPECT_LE(a.fixes_.size(), a.pos_fixes_.size() * VskPlaybackAircraft::max_samples_per_fix);
    if (vttest::AllocationWatch::available()) {
        EXPECT_LE(total, 16u << 20);
    }
    // No sample is made up inside a day's gap.
    std::size_t k = 0;
    for (std::size_t i = 1; i < a.pos_fixes_.size(); ++i) {
        float const from = a.pos_fixes_[i - 1].time_, to = a.pos_fixes_[i].time_;
        while (k < a.fixes_.size() && a.fixes_[k].time <= from) ++k;
        if (to - from > VskPlaybackAircraft::max_filled_gap && k < a.fixes_.size()) {
            ASSERT_GE(a.fixes_[k].time, to) << "between fixes " << i - 1 << " and " << i;
        }
    }
    a.start_time_ = a.getMinTime();
    a.start();
    for (int s = 0; s < 100; ++s) a.timeStep(1.0, f.module);
    EXPECT_TRUE(std::isfinite(a.lat_) && std::isfinite(a.lon_));

    // Under 1 KB: a day between the first two fixes, then one a second.
    std::vector<Record> records = {{1, 0.0, 500}, {86399, 10.0, 500}};
    for (int i = 1; i <= 12; ++i) records.push_back({(86399 + i) % 86400, 10.0 + 20.0 * i, 500});
    std::string const small = writeIGC(f, records);
    ASSERT_LT(vttest::readFile(small).size(), 1024u);
    VskScriptAircraft b;
    {
        vttest::StderrCapture quiet;
        vttest::AllocationWatch watch;
        ASSERT_TRUE(b.loadIGCLog(small, f.module.terrain_, false, false));
        total = watch.total();
    }
    EXPECT_EQ(b.pos_fixes_.size(), 14u);
    // The track lags a fix: 11 intervals of a second, each at the cap.
    EXPECT_EQ(b.fixes_.size(), 11u * VskPlaybackAircraft::max_samples_per_fix);
    if (vttest::AllocationWatch::available()) {
        EXPECT_LE(total, 16u << 20);
    }
}

TEST(VskScriptAircraft, AdjustsAltitudesToTheTerrainUnlessTheFileIsOurs) {
    // Terrain at 900 m; the file starts 400 m and ends 100 m below it.
    struct Case {
        char const* recorder;
        bool start, end;
        double first, middle, last;  // adjustment of fixes 0, 5 and 10
    } const cases[] = {{"Logger", true, true, 400.0, 250.0, 100.0},
                       {"Logger", true, false, 400.0, 200.0, 0.0},
                       {"Logger", false, false, 0.0, 0.0, 0.0},
                       {"Ventara", true, true, 0.0, 0.0, 0.0}};
    for (Case const& c : cases) {
        Flight f;
        f.module.terrain_.setElevation(900.0);
        std::vector<Record> recs;
        for (int i = 0; i <= 10; ++i) recs.push_back({36000 + 4 * i, 100.0 * i, i == 10 ? 800 : 500 + 10 * i});
        VskScriptAircraft a;
        ASSERT_TRUE(a.loadIGCLog(writeIGC(f, recs, c.recorder), f.module.terrain_, c.start, c.end));
        ASSERT_EQ(a.pos_fixes_.size(), 11u) << c.recorder;
        EXPECT_NEAR(a.pos_fixes_[0].altitude_, 500.0 + c.first, 1e-3) << c.recorder << c.start << c.end;
        EXPECT_NEAR(a.pos_fixes_[5].altitude_, 550.0 + c.middle, 1e-3) << c.recorder << c.start << c.end;
        EXPECT_NEAR(a.pos_fixes_[10].altitude_, 800.0 + c.last, 1e-3) << c.recorder << c.start << c.end;
    }
}

TEST(VskScriptAircraft, SkipsRepeatedInvalidStaleAndImpossibleRecords) {
    Flight f;
    std::vector<Record> recs = {{1000, 0.0, 500},  {1000, 0.0, 500},        // repeated
                                {1004, 50.0, 510}, {1008, 90.0, 520, 'V'},  // not valid
                                {1003, 95.0, 530},                          // back in time
                                {1012, 150.0, 31000},                       // above any glider
                                {1016, 200.0, 540}};
    VskScriptAircraft a;
    ASSERT_TRUE(a.loadIGCLog(writeIGC(f, recs), f.module.terrain_, false, false));
    ASSERT_EQ(a.pos_fixes_.size(), 3u);
    EXPECT_FLOAT_EQ(a.pos_fixes_[2].time_, 1016.0f);
    EXPECT_EQ(a.dropped_fixes_, 1);

    VskScriptAircraft none;
    EXPECT_FALSE(none.loadIGCLog(writeIGC(f, {}), f.module.terrain_, false, false));
    EXPECT_FALSE(none.loadIGCLog(f.dir.file("missing.igc"), f.module.terrain_, false, false));
}

TEST(VskScriptAircraft, ATrackOfOneFixHoldsThatFix) {
    Flight f;
    f.module.terrain_.setElevation(300.0);
    VskScriptAircraft a;
    ASSERT_TRUE(a.loadIGCLog(writeIGC(f, {{5000, 100.0, 200}}), f.module.terrain_, true, true));
    ASSERT_EQ(a.pos_fixes_.size(), 1u);
    EXPECT_FLOAT_EQ(a.pos_fixes_[0].altitude_, 300.0f);  // raised by the start adjustment
    a.start_time_ = 4990.0;
    a.start();
    for (int i = 0; i < 100; ++i) a.timeStep(0.2, f.module);
    EXPECT_NEAR(a.lat_, north(100.0), 2e-5);  // the file's thousandths of a minute
    EXPECT_NEAR(a.alt_, 300.0 + a.gear_.gear_height_, 1e-3);
    EXPECT_DOUBLE_EQ(a.v_abs_, 0.0);
}

TEST(VskScriptAircraft, StartPlacesOnTheFixBeforeTheStartTime) {
    Flight f;
    VskScriptAircraft a;
    for (int i = 0; i < 6; ++i) a.addPosFix(fixNE(100.0 + 10.0 * i, 100.0 * i, 0.0, 1000.0));
    struct Case {
        double start;
        int index;
        double north;
    } const cases[] = {{95.0, 0, 0.0}, {125.0, 2, 200.0}, {500.0, 0, 0.0}};
    for (Case const& c : cases) {
        a.start_time_ = c.start;
        a.start();
        EXPECT_TRUE(a.active_);
        EXPECT_EQ(a.pos_index_, c.index) << c.start;
        EXPECT_NEAR(a.lat_, north(c.north), 1e-5) << c.start;
    }
    a.timeStep(0.02, f.module);  // past the end: onto the last fix
    EXPECT_NEAR(a.lat_, north(500.0), 1e-5);
}

TEST(VskScriptAircraft, LinearPathLowersGearAndAirbrakesNearTheGround) {
    // Two fixes 10 s apart; the height above the ground and the speed
    // decide. Gear starts up.
    struct Case {
        double height;  // m above the ground at both fixes, climb: second minus first
        double climb;
        double speed;   // m/s over the ground
        bool option;
        bool gear;
        double airbrakes;
    } const cases[] = {
        {90.0, 0.0, 30.0, true, true, 0.0},     {40.0, -10.0, 30.0, true, true, 0.8},
        {40.0, 10.0, 30.0, true, true, 0.0},    {105.0, 0.0, 30.0, true, false, 0.0},
        {90.0, 0.0, 45.0, true, false, 0.0},    {40.0, -10.0, 30.0, false, false, 0.3},
    };
    for (Case const& c : cases) {
        Flight f;
        f.sim.options_.auto_gear_anim = c.option;
        f.module.terrain_.setElevation(200.0);
        VskScriptAircraft a;
        withControls(a);
        a.controls_->gear_down_ = false;
        a.controls_->airbrakes_ = 0.3;
        a.first_step_ = false;
        a.addPosFix(fixNE(0.0, 0.0, 0.0, 200.0 + c.height));
        a.addPosFix(fixNE(10.0, 10.0 * c.speed, 0.0, 200.0 + c.height + c.climb));
        a.start();
        a.timeStep(0.02, f.module);
        EXPECT_EQ(a.controls_->gear_down_, c.gear) << c.height << " " << c.speed << " " << c.option;
        EXPECT_DOUBLE_EQ(a.controls_->airbrakes_, c.airbrakes) << c.height << " " << c.climb;
        EXPECT_NEAR(a.v_abs_, c.speed, 0.1);  // courses on the navigation sphere
        EXPECT_NEAR(a.te_vario_, c.climb / 10.0, 1e-3);
    }
    // High above the ground the gear goes up, on the first step already.
    Flight f;
    VskScriptAircraft a;
    withControls(a);
    a.addPosFix(fixNE(0.0, 0.0, 0.0, 1000.0));
    a.addPosFix(fixNE(10.0, 300.0, 0.0, 1000.0));
    a.start();
    a.timeStep(0.02, f.module);
    EXPECT_FALSE(a.controls_->gear_down_);
    EXPECT_FALSE(a.first_step_);
}

TEST(VskScriptAircraft, CirclePathBanksIntoTheTurnWithAirData) {
    // Fixes every 4 s on a circle of 125 m flown at 25 m/s (0.2 rad/s to
    // the right): the bank settles at atan(25 * 0.2 / g) = 27.0 degrees.
    Flight f;
    VskScriptAircraft a;
    withControls(a);
    double const r = 125.0, w = 0.2;
    for (int k = 0; k < 40; ++k) {
        double const ang = w * 4.0 * k;  // clockwise seen from above, from north
        a.addPosFix(fixNE(4.0 * k, r * std::sin(ang), -r * std::cos(ang), 1500.0 - 4.0 * k));
    }
    a.start_time_ = 4.0;
    a.start();
    double bank_sum = 0.0;
    double roll_in = 0.0;  // largest aileron while the bank builds up
    int n = 0;
    for (int i = 0; i < 50 * 100; ++i) {
        a.timeStep(0.02, f.module);
        if (i < 50 * 3) roll_in = std::fmax(roll_in, a.controls_->ailerons_);
        if (i > 50 * 30 && !a.first_step_) {
            bank_sum += a.roll_;
            ++n;
        }
    }
    EXPECT_NEAR(bank_sum / n * Amx::rad_to_deg, 27.0, 0.6);
    EXPECT_GT(roll_in, 0.1);
    EXPECT_NEAR(a.controls_->ailerons_, 0.0, 0.05);  // steady: the stick back in the middle
    // Central differences over +-2 s cut the chord: 25 sin(0.4) / 0.4.
    double const chord_speed = 25.0 * std::sin(0.4) / 0.4;
    EXPECT_NEAR(a.tas_, chord_speed, 0.1);
    EXPECT_NEAR(a.te_vario_, -1.0, 0.1);  // sinking 1 m/s at constant speed
    EXPECT_NEAR(a.eas_, chord_speed * std::sqrt(std::pow(1.0 - 2.25577e-5 * a.alt_, 4.2559)), 0.6);
    EXPECT_NEAR(a.pitch_, 0.0, 0.01);  // the descent is the glide itself
    EXPECT_GT(a.turn_rate_, 0.0);
    EXPECT_NEAR(a.v_ned_.length(), chord_speed, 0.1);
}

TEST(VskScriptAircraft, SlowTrackShowsNoHeadingBankOrClimb) {
    Flight f;
    VskScriptAircraft a;
    for (int k = 0; k < 10; ++k) a.addPosFix(fixNE(4.0 * k, 1.0 * k, 0.0, 500.0 + k));
    a.start_time_ = 5.0;
    a.start();
    for (int i = 0; i < 200; ++i) a.timeStep(0.02, f.module);
    EXPECT_DOUBLE_EQ(a.heading_, 0.0);
    EXPECT_DOUBLE_EQ(a.roll_, 0.0);
    EXPECT_DOUBLE_EQ(a.pitch_, 0.0);
    EXPECT_DOUBLE_EQ(a.te_vario_, 0.0);
}

TEST(VskScriptAircraft, ReplaysAFlownIGCExport) {
    vttest::DemoData data;
    Flight f;
    vttest::ReplayFlight flight;
    ASSERT_TRUE(vttest::flyAndExport(f.dir, f.sim, f.module, 30.0, 90.0, flight));
    VskScriptAircraft a;
    ASSERT_TRUE(a.loadIGCLog(flight.igc, f.module.terrain_, true, true));
    a.start_time_ = a.getMinTime();
    a.start();
    double worst = 0.0;
    for (vttest::TruthPoint const& tp : flight.truth) {
        if (tp.time <= a.curr_time_) continue;
        a.timeStep(tp.time - a.curr_time_, f.module);
        if (a.pos_index_ < 1 || a.pos_index_ + 3 > static_cast<int>(a.pos_fixes_.size())) continue;
        AmxVector3d const d = VskPlaybackAircraft::toEcef(a.lat_, a.lon_, a.alt_ - a.gear_.gear_height_) -
                              VskPlaybackAircraft::toEcef(tp.lat, tp.lon, tp.alt);
        worst = std::fmax(worst, d.length());
    }
    EXPECT_LT(worst, 20.0);
    EXPECT_NEAR(std::fabs(a.roll_), 40.0 * Amx::deg_to_rad, 8.0 * Amx::deg_to_rad);
}

TEST(VskScriptAircraft, BaseAltitudeFromWhereTheTrackStoodStill) {
    // Ten slow pairs at 300 m where the ground is at 400 m; then a jump to
    // a second place where the track stands at 500 m: 20 km due north (only
    // the latitude moves), or only 2 km away, or with too few fixes there to
    // fill a whole block.
    struct Case {
        double second_north;  // m
        int second_fixes;
        double base;
    } const cases[] = {{20000.0, 20, -100.0}, {2000.0, 20, 100.0}, {20000.0, 15, 100.0}};
    for (Case const& c : cases) {
        Flight f;
        f.module.terrain_.setElevation(400.0);
        VskScriptAircraft a;
        for (int j = 0; j <= 10; ++j) a.addPosFix(fixNE(4.0 * j, 0.5 * j, 0.0, 300.0));
        for (int j = 1; j <= c.second_fixes; ++j)
            a.addPosFix(fixNE(40.0 + 4.0 * j, c.second_north + 0.5 * j, 0.0, 500.0));
        EXPECT_NEAR(a.findBaseAltitude(f.module.terrain_), c.base, 0.1) << c.second_north << " " << c.second_fixes;
    }
}

// The ribbon draws the track's own altitudes: it is told the base altitude
// found for the replay, and the gear's reach, as the aircraft is placed.
TEST(VskScriptAircraft, TheRibbonGetsTheBaseAltitude) {
    struct Ribbon : VskRibbonHook {
        std::vector<double> bases;
        void setBaseAlt(double altitude) override { bases.push_back(altitude); }
    };
    Flight f;
    f.module.terrain_.setElevation(400.0);
    VskScriptAircraft a;
    auto* ribbon = new Ribbon;
    a.ribbon_ = ribbon;
    a.gear_.gear_height_ = 1.25;
    for (int j = 0; j <= 30; ++j) a.addPosFix(fixNE(4.0 * j, 0.5 * j, 0.0, 300.0));
    a.start_time_ = 20.0;
    a.start();
    a.timeStep(0.02, f.module);
    ASSERT_FALSE(ribbon->bases.empty());
    EXPECT_EQ(ribbon->bases.back(), 1.25);
    ASSERT_NEAR(a.findBaseAltitude(f.module.terrain_), 100.0, 0.1);
    a.timeStep(0.02, f.module);
    EXPECT_NEAR(ribbon->bases.back(), 101.25, 0.1);
    EXPECT_NEAR(a.alt_, 300.0 + ribbon->bases.back(), 0.5) << "where the aircraft is placed";
}

TEST(VskScriptAircraft, LiveFixesAreCheckedAgainstTheNewest) {
    struct Case {
        double dt;     // s after the newest sample
        double north;  // m from it
        double alt;
        bool taken;
    } const cases[] = {{20.0, 3000.0, 1000.0, false}, {40.0, 3000.0, 1000.0, true}, {0.6, 10.0, 1000.0, false},
                       {1.0, 10.0, 1000.0, true},     {10.0, 100.0, 40000.0, false}};
    for (Case const& c : cases) {
        VskScriptAircraft a;
        ASSERT_TRUE(a.addFix(north(0.0), 8.0, 1000.0, 500.2));
        EXPECT_EQ(a.addFix(north(c.north), 8.0, c.alt, 500.2 + c.dt), c.taken) << c.dt << " " << c.north;
        EXPECT_EQ(a.pos_fixes_.size(), c.taken ? 2u : 1u);
        EXPECT_EQ(a.getNewestFixTime(), c.taken ? static_cast<unsigned>(500.2 + c.dt) : 500u);
    }
    VskScriptAircraft a;
    EXPECT_EQ(a.getNewestFixTime(), 0u);
    EXPECT_FALSE(a.addFix(NAN, 8.0, 1000.0, 10.0));
    EXPECT_EQ(a.dropped_fixes_, 1);
}
