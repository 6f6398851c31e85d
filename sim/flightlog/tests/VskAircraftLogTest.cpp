// The aircraft's flight log: what a record holds, where the files go, the
// records written while it flies, and the resume of a flight from the log.

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Amx.h"
#include "FakeFlightModule.h"
#include "FakeSimulation.h"
#include "IGC.h"
#include "TestSupport.h"
#include "VskAircraft.h"
#include "VskAircraftControls.h"
#include "VskDataDir.h"
#include "VskFlightLog.h"
#include "VskSimClock.h"
#include "hooks/VskSoundHook.h"
#include "mass/VskAircraftMass.h"

namespace {

using Record = VskFlightLog::Record;

// The repository's data directory (this directory has no test data of its own).
std::string const demo_data_dir = [] {
    // The cut is at the last "/sim/", so a checkout that itself lies under a directory named sim
    // still works: /x/sim/repo/sim/flightlog/tests gives /x/sim/repo/data.
    std::string const d = VT_TEST_DATA;
    return d.substr(0, d.rfind("/sim/")) + "/data";
}();

class GearSound : public VskSoundHook {
public:
    void setGearDown(bool down) override { gear_down = down ? 1 : 0; }
    // -1 means the aircraft has not yet told the hook about the gear, which a test can tell apart
    // from 0 for up and 1 for down.
    int gear_down = -1;
};

// The demo Standard Cirrus (one 80 kg water tank) with a flight log under
// a data directory of its own.
class AircraftLog : public ::testing::Test {
protected:
    // Vsk::data_dir is shared by the whole program, so its value is taken before the body changes
    // it and the destructor puts it back for the tests that follow.
    AircraftLog() : saved_dir_(Vsk::data_dir) {
        Vsk::data_dir = demo_data_dir;
        vttest::StderrCapture quiet;
        // The model is loaded while data_dir still names the repository's data; only afterwards
        // does it move to the temporary directory, where the logs then go. The result is kept in
        // ok_ because a gtest ASSERT can't be used in a constructor; SetUp checks it.
        ok_ = aircraft_.initialize((demo_data_dir + "/aircraft/stdcirrus").c_str(), "aircraft.cfg", module_);
        quiet.text();
        Vsk::data_dir = dir_.path();
        // The placeholder file is there for its directory: without log/ the flight log can't be
        // opened.
        dir_.write("log/.keep", "");
        aircraft_.flight_log_ = new VskFlightLog;
        aircraft_.sound_ = sound_ = new GearSound;
    }
    ~AircraftLog() override { Vsk::data_dir = saved_dir_; }
    void SetUp() override { ASSERT_TRUE(ok_) << sim_.logText(); }

    // A log of the given records at <data>/log/flight.log.
    void writeLog(std::initializer_list<Record> records) {
        // Opening with false starts the log anew, so a test can call this repeatedly and find just
        // the latest records. A failed ASSERT here leaves only this helper, not the test that
        // called it.
        VskFlightLog log;
        ASSERT_TRUE(log.open(dir_.file("log/flight.log"), false));
        for (Record const& r : records) ASSERT_TRUE(log.writeRecord(r));
    }

    // The other fields keep the defaults of Record, among them a check value that reading accepts
    // and flags of 0, which means gear up.
    static Record at(float time, double lat, double lon, double alt) {
        Record r;
        r.time_ = time;
        r.latitude_ = lat;
        r.longitude_ = lon;
        r.altitude_ = alt;
        return r;
    }

    // The order of the members matters: module_ holds on to sim_ and so comes after it, and dir_,
    // being first, is destroyed last, after the aircraft whose log lies in it.
    vttest::TempDir dir_;
    std::string saved_dir_;
    vttest::FakeSimulation sim_;
    vttest::FakeFlightModule module_{sim_};
    VskAircraft aircraft_;
    GearSound* sound_ = nullptr;
    bool ok_ = false;
};

TEST_F(AircraftLog, recordHoldsStateControlsAndSwitches) {
    // The clock is set in milliseconds. 36000.5 s has an exact float value, so the record's time
    // can be compared without a tolerance.
    sim_.setTime(36000500);
    aircraft_.setPosition(47.25, 8.5, 1234.5);
    aircraft_.setRotations(90.0 * Amx::deg_to_rad, 5.0 * Amx::deg_to_rad, -30.0 * Amx::deg_to_rad);
    VskAircraftControls& c = *aircraft_.controls_;
    c.elevator_ = 0.8;
    c.elevator_trim_ = 0.5;  // the sum is limited to 1
    c.ailerons_ = -0.5;
    c.rudder_ = 0.3;
    c.flaps_ = 0.5;
    c.throttle_ = 0.0;
    c.airbrakes_ = 1.0;
    c.gear_down_ = true;
    c.open_water_valves_ = 1;
    module_.thermals_shown_ = true;
    aircraft_.mass_model_->setWaterFraction(0.5);

    Record r;
    aircraft_.fillFlightLogRecord(module_, r);
    EXPECT_EQ(r.time_, 36000.5f);
    EXPECT_EQ(r.latitude_, 47.25);
    EXPECT_EQ(r.altitude_, 1234.5);
    EXPECT_NEAR(r.heading_, 90.0f, 1e-4);
    EXPECT_NEAR(r.pitch_, 5.0f, 1e-4);
    EXPECT_NEAR(r.roll_, -30.0f, 1e-4);
    // Controls that go both ways are scaled by 127, those from 0 to 1 by 255, and the fraction is
    // cut towards zero: -0.5 gives -63.5 and so -63, 0.3 gives 38.1 and so 38, flaps of 0.5 give
    // 127.5 and so 127.
    EXPECT_EQ(r.elevator_, 127);
    EXPECT_EQ(r.ailerons_, -63);
    EXPECT_EQ(r.rudder_, 38);
    EXPECT_EQ(r.flaps_, 127);
    EXPECT_EQ(r.throttle_, 0);
    EXPECT_EQ(r.airbrakes_, 255);
    EXPECT_EQ(r.water_, 127);
    // Gear down is 0x08, thermals shown 0x10 and open water valves 0x40. No engine or tow bit may
    // join them.
    EXPECT_EQ(r.flags_, 0x08 | 0x10 | 0x40);
    EXPECT_EQ(r.check_, 12345);

    // Without tanks there is no water, and the spare byte stays 0.
    VskAircraft bare;
    bare.mass_model_ = new VskAircraftMass;
    // The record is used again on purpose: water_ still holds 127 from the first aircraft, so a 0
    // shows that filling overwrites it. The thermals bit stays because it comes from the module,
    // not from the aircraft.
    bare.fillFlightLogRecord(module_, r);
    EXPECT_EQ(r.water_, 0);
    EXPECT_EQ(r.spare_, 0);
    EXPECT_EQ(r.flags_, 0x10);
}

TEST_F(AircraftLog, filesOfUserAndOtherAircraft) {
    // The user's aircraft has fixed names without its number. For the others the number is reduced
    // to characters fit for a file name: "../a/b\tc_-9" loses its dots, slashes and tab and
    // becomes abc_-9.
    struct Case {
        char const* comp;
        bool user;
        char const* log;
        char const* igc;
    } const cases[] = {
        {"SC", true, "/log/flight.log", "/log/lastflight.igc"},
        {"D 12", false, "/log/flight_D12.log", "/log/flight_D12.igc"},
        {"../a/b\tc_-9", false, "/log/flight_abc_-9.log", "/log/flight_abc_-9.igc"},
    };
    for (Case const& c : cases) {
        aircraft_.comp_id_ = c.comp;
        module_.user_ = c.user ? &aircraft_ : nullptr;
        EXPECT_EQ(aircraft_.flightLogPath(module_, "log"), dir_.path() + c.log);
        EXPECT_EQ(aircraft_.flightLogPath(module_, "igc"), dir_.path() + c.igc);
    }
    // Dropping more than white space changes the number noticeably, so the log tells which name
    // was used instead.
    EXPECT_NE(sim_.logText().find("is 'abc_-9' in the log's name"), std::string::npos);
    EXPECT_EQ(sim_.logText().find("is 'D12'"), std::string::npos);  // white space is dropped quietly
}

// Computer pilots alive at one time never share a log: the first keeps the
// plain name, later ones are numbered, log and export alike.
TEST_F(AircraftLog, otherAircraftWithOneNumberGetTheirOwnLogs) {
    // Names are compared after the number has been reduced, so "../D1" and "D/1" both collide with
    // D1. In the last case the second pilot already holds flight_D1_2, so a pilot whose real
    // number is D1_2 gets flight_D1_2_2.
    struct Case {
        char const* first;
        char const* second;
        char const* third;
        char const* names[3];  // the log files, under log/
    } const cases[] = {
        {"D1", "D1", "D1", {"flight_D1", "flight_D1_2", "flight_D1_3"}},
        {"", "", "X", {"flight_", "flight__2", "flight_X"}},
        {"D1", "../D1", "D/1", {"flight_D1", "flight_D1_2", "flight_D1_3"}},
        {"D1", "D1", "D1_2", {"flight_D1", "flight_D1_2", "flight_D1_2_2"}},
    };
    module_.user_ = nullptr;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.names[1]);
        // Made afresh for each case: the names are held by living aircraft, and those of the case
        // before must be free again.
        VskAircraft a, b, d;
        a.comp_id_ = c.first;
        b.comp_id_ = c.second;
        d.comp_id_ = c.third;
        VskAircraft* const all[] = {&a, &b, &d};
        for (int i = 0; i < 3; ++i) {
            std::string const base = dir_.path() + "/log/" + c.names[i];
            // The first request claims the name and the order of requests decides the numbering.
            // Asking again for the export must give the same aircraft the same base name.
            EXPECT_EQ(all[i]->flightLogPath(module_, "log"), base + ".log");
            EXPECT_EQ(all[i]->flightLogPath(module_, "igc"), base + ".igc");
        }
    }

    // A name is free again once its aircraft is gone or has changed number.
    auto a = std::make_unique<VskAircraft>();
    VskAircraft b, d;
    a->comp_id_ = b.comp_id_ = d.comp_id_ = "K";
    EXPECT_EQ(a->flightLogPath(module_, "log"), dir_.file("log/flight_K.log"));
    EXPECT_EQ(b.flightLogPath(module_, "log"), dir_.file("log/flight_K_2.log"));
    // With its new number b gives up flight_K_2, which d then gets as the first free name while a
    // still holds flight_K.
    b.comp_id_ = "L";
    EXPECT_EQ(b.flightLogPath(module_, "log"), dir_.file("log/flight_L.log"));
    EXPECT_EQ(d.flightLogPath(module_, "log"), dir_.file("log/flight_K_2.log"));
    a.reset();
    VskAircraft e;
    e.comp_id_ = "K";
    EXPECT_EQ(e.flightLogPath(module_, "log"), dir_.file("log/flight_K.log"));

    // The user's aircraft takes no other pilot's name.
    module_.user_ = &aircraft_;
    aircraft_.comp_id_ = "K";
    EXPECT_EQ(aircraft_.flightLogPath(module_, "log"), dir_.file("log/flight.log"));
    module_.user_ = nullptr;
    VskAircraft f;
    f.comp_id_ = "K";
    // At this point e holds flight_K and d holds flight_K_2. The user's aircraft also has the
    // number K but claims neither, so the next free one is 3.
    EXPECT_EQ(f.flightLogPath(module_, "log"), dir_.file("log/flight_K_3.log"));
}

// Two computer pilots flying with one number write two logs and two exports.
TEST_F(AircraftLog, twoPilotsWithOneNumberWriteTwoFiles) {
    module_.user_ = nullptr;
    VskAircraft other;  // bare: no model needed for a log
    other.flight_log_ = new VskFlightLog;
    aircraft_.comp_id_ = other.comp_id_ = "SC";
    for (VskAircraft* a : {&aircraft_, &other}) {
        a->setPosition(47.0, 8.0, 1000.0);
        // Both logs are open at the same time, and aircraft_ asks first, so it gets the plain name
        // and the other one _2.
        ASSERT_TRUE(a->openFlightLog(module_, false));
        ASSERT_TRUE(a->writeFlightLog(module_));
    }
    // The extra record goes to one log only, so the counts of 1 and 2 would show records landing
    // in the wrong file.
    ASSERT_TRUE(other.writeFlightLog(module_));
    EXPECT_EQ(aircraft_.flight_log_->numRecords(), 1);
    EXPECT_EQ(other.flight_log_->numRecords(), 2);
    aircraft_.closeFlightLog(module_);
    other.closeFlightLog(module_);
    IGC::LogFile one, two;
    EXPECT_TRUE(one.load(dir_.file("log/flight_SC.igc")));
    EXPECT_TRUE(two.load(dir_.file("log/flight_SC_2.igc")));
}

TEST_F(AircraftLog, recordsWhileFlyingAndExportsAtTheEnd) {
    module_.user_ = &aircraft_;
    aircraft_.setPosition(47.0, 8.0, 1000.0);
    aircraft_.setVelocity(30.0);
    ASSERT_TRUE(aircraft_.openFlightLog(module_, false));
    // A record can fall only on a step of 0.02 s, so the spacing is 0.50 s or 0.52 s, which the
    // tolerance around 0.51 covers. Over 3 s that makes five or six records.
    for (int i = 0; i < 150; ++i) {  // 3 s
        aircraft_.timeStep(0.02, module_);
        sim_.advance(0.02);
    }
    VskFlightLogHook& log = *aircraft_.flight_log_;
    EXPECT_GE(log.numRecords(), 5);
    EXPECT_LE(log.numRecords(), 6);
    Record prev, r;
    ASSERT_TRUE(aircraft_.getFirstFlightLogRecord(prev));
    for (int i = 1; i < log.numRecords(); ++i, prev = r) {
        ASSERT_TRUE(aircraft_.getFlightLogRecord(i, r));
        EXPECT_NEAR(r.time_ - prev.time_, 0.51, 0.015);
    }
    ASSERT_TRUE(aircraft_.getLastFlightLogRecord(r));
    EXPECT_NEAR(r.latitude_, aircraft_.lat_, 0.01);

    aircraft_.closeFlightLog(module_);
    EXPECT_FALSE(log.isOpen());
    EXPECT_EQ(aircraft_.log_interval_, 0.5);
    EXPECT_EQ(aircraft_.log_timer_, 1.0);
    IGC::LogFile igc;
    ASSERT_TRUE(igc.load(dir_.file("log/lastflight.igc")));
    EXPECT_EQ(igc.glider_id_, "D-VTSC");
    // Fixes are at least 4 s apart, so 3 s of flight leave room for only one.
    EXPECT_EQ(igc.getNumFixes(), 1);

    // Another aircraft's records come every 2 s, the first within 2 s.
    module_.user_ = nullptr;
    ASSERT_TRUE(aircraft_.openFlightLog(module_, false));
    aircraft_.closeFlightLog(module_);
    EXPECT_EQ(aircraft_.log_interval_, 2.0);
    EXPECT_GE(aircraft_.log_timer_, 0.0);
    EXPECT_LE(aircraft_.log_timer_, 2.0);
}

// A log on a full disk (/dev/full takes the open and fails every write)
// or in a directory that is not there: the pilot of the user's aircraft is
// told once on the HUD, the log says why once, and the flight goes on.
TEST_F(AircraftLog, aFlightThatCannotBeRecordedSaysSoOnce) {
    std::string const log = dir_.file("log/flight.log");
    struct Case {
        char const* what;
        bool user;
        bool full;  // else no log directory
        int hud_messages;
        char const* log_line;
    } const cases[] = {
        {"full disk", true, true, 1, "error: couldn't write flight log record 0 (No space left on device)"},
        {"no directory", true, false, 1, "error: couldn't open flight log"},
        {"another pilot's on a full disk", false, true, 0, "error: couldn't write flight log record 0"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case builds the directory anew, so no link to /dev/full is left over from the one
        // before.
        std::filesystem::remove_all(dir_.file("log"));
        if (c.full) {
            std::filesystem::create_directories(dir_.file("log"));
            std::filesystem::create_symlink("/dev/full", c.user ? log : dir_.file("log/flight_SC.log"));
        }
        aircraft_.comp_id_ = "SC";
        module_.user_ = c.user ? &aircraft_ : nullptr;
        module_.hud_.clear();
        sim_.clearLog();
        aircraft_.setPosition(47.0, 8.0, 1000.0);
        aircraft_.setVelocity(30.0);
        // Opening succeeds on the full disk and fails only without the directory, so the two cases
        // reach the pilot's message by different ways: the first failed write and the failed open.
        EXPECT_EQ(aircraft_.openFlightLog(module_, false), c.full);
        for (int i = 0; i < 150; ++i) {  // 3 s: six records
            aircraft_.timeStep(0.02, module_);
            sim_.advance(0.02);
        }
        ASSERT_EQ(module_.hud_.size(), static_cast<std::size_t>(c.hud_messages));
        if (c.hud_messages > 0) {
            EXPECT_EQ(module_.hud_[0].text, "Flight log can't be written: this flight is not recorded!");
            EXPECT_GE(module_.hud_[0].seconds, 5.0);
            EXPECT_GE(module_.hud_[0].level, 1) << "cleared by the next short notice";
        }
        std::string const text = sim_.logText();
        EXPECT_NE(text.find(c.log_line), std::string::npos) << text;
        // About six records fall due in the 3 s. No complaint about record 1 shows that the first
        // failure isn't followed by one for each later record.
        EXPECT_EQ(text.find("couldn't write flight log record 1"), std::string::npos) << text;
        // The first and last finds are equal if the text occurs once or not at all, so this allows
        // at most one such line.
        EXPECT_EQ(text.find("couldn't cut"), text.rfind("couldn't cut")) << text;
        EXPECT_EQ(text.find("this flight is not recorded") != std::string::npos, c.user) << text;
        aircraft_.closeFlightLog(module_);
    }
    // A log that can be written again tells nothing.
    std::filesystem::remove_all(dir_.file("log"));
    std::filesystem::create_directories(dir_.file("log"));
    module_.user_ = &aircraft_;
    module_.hud_.clear();
    ASSERT_TRUE(aircraft_.openFlightLog(module_, false));
    ASSERT_TRUE(aircraft_.writeFlightLog(module_));
    EXPECT_TRUE(module_.hud_.empty());
}

TEST_F(AircraftLog, resumePlacesTheAircraftFromTheLastTwoRecords) {
    // One degree of latitude is taken as 111195 m. The last two records are 20 m and 0.5 s apart,
    // which gives the 40 m/s expected below.
    double const north_20m = 20.0 / 111195.0;
    Record b = at(100.5f, 47.0 + north_20m, 8.0, 1200.0);
    b.heading_ = 10.0f;
    b.pitch_ = -3.0f;
    b.roll_ = 20.0f;
    b.flags_ = 0x08;
    b.water_ = 102;  // 40 %
    b.throttle_ = 51;
    b.airbrakes_ = 230;
    // The first record lies 0.1 degrees, some 11 km, south of the second, so a speed that took it
    // into account would be far off 40 m/s.
    writeLog({at(99.5f, 46.9, 8.0, 1190.0), at(100.0f, 47.0, 8.0, 1195.0), b});

    module_.user_ = &aircraft_;
    aircraft_.controls_->wheelbrakes_on_airbrakes_ = true;
    ASSERT_TRUE(aircraft_.openFlightLog(module_, true));
    ASSERT_EQ(aircraft_.fixes_.size(), 3u);
    EXPECT_EQ(aircraft_.fixes_[1].time, 100.0f);
    EXPECT_EQ(aircraft_.fixes_[2].altitude, 1200.0);
    // The record has the gear bit 0x08 set, but the fix rebuilt from it doesn't carry it over.
    EXPECT_EQ(aircraft_.fixes_[2].flags, 0);

    ASSERT_TRUE(aircraft_.resumeFlight());
    EXPECT_NEAR(aircraft_.v_abs_, 40.0, 1e-3);
    EXPECT_EQ(aircraft_.lat_, b.latitude_);
    EXPECT_EQ(aircraft_.alt_, 1200.0);
    EXPECT_NEAR(aircraft_.heading_, 10.0 * Amx::deg_to_rad, 1e-6);
    EXPECT_NEAR(aircraft_.roll_, 20.0 * Amx::deg_to_rad, 1e-6);
    EXPECT_TRUE(aircraft_.controls_->gear_down_);
    EXPECT_EQ(sound_->gear_down, 1);
    // The record's bytes are turned back by dividing by 255: water 102 is 0.4 of the 80 kg tank,
    // 32 kg, and throttle 51 is 0.2.
    EXPECT_NEAR(aircraft_.mass_model_->water_mass_, 0.4 * 80.0, 1e-9);
    EXPECT_NEAR(aircraft_.controls_->throttle_, 0.2, 1e-9);
    EXPECT_NEAR(aircraft_.controls_->airbrakes_, 230.0 / 255.0, 1e-9);
    // With wheelbrakes_on_airbrakes_ set, the last fifth of the airbrakes' travel works the wheel
    // brake: 230 / 255 is about 0.902, and 0.102 * 5 gives about 0.51.
    EXPECT_NEAR(aircraft_.controls_->wheel_brake_, (230.0 / 255.0 - 0.8) * 5.0, 1e-9);

    // New records follow the old ones.
    ASSERT_TRUE(aircraft_.writeFlightLog(module_));
    EXPECT_EQ(aircraft_.flight_log_->numRecords(), 4);
    Record r;
    ASSERT_TRUE(aircraft_.getFlightLogRecord(2, r));
    EXPECT_EQ(r.time_, 100.5f);
}

TEST_F(AircraftLog, resumeAtRestAndItsFailures) {
    module_.user_ = &aircraft_;
    struct Case {
        Record a, b;
    } const cases[] = {
        {at(10.0f, 47.0, 8.0, 300.0), at(10.5f, 47.0, 8.0, 300.0)},  // no movement
        {at(10.0f, 47.0, 8.0, 300.0), at(10.0f, 47.1, 8.0, 300.0)},  // same time: damaged
    };
    for (Case const& c : cases) {
        writeLog({c.a, c.b});
        ASSERT_TRUE(aircraft_.openFlightLog(module_, true));
        ASSERT_TRUE(aircraft_.resumeFlight());
        // The second case moves 0.1 degrees in no time at all. Dividing by that interval would
        // give no usable speed, so the aircraft is resumed at rest.
        EXPECT_NEAR(aircraft_.v_abs_, 0.0, 1e-3);
        EXPECT_FALSE(aircraft_.controls_->gear_down_);
        EXPECT_EQ(sound_->gear_down, 0);
        EXPECT_EQ(aircraft_.mass_model_->water_mass_, 0.0);
    }

    sim_.clearLog();
    writeLog({at(10.0f, 47.0, 8.0, 300.0)});
    ASSERT_TRUE(aircraft_.openFlightLog(module_, true));
    // One record is enough to open the log but not to resume, since the speed comes from two.
    EXPECT_FALSE(aircraft_.resumeFlight());
    Record r;
    r.time_ = -1.0f;
    EXPECT_FALSE(aircraft_.getFlightLogRecord(-1, r));
    EXPECT_FALSE(aircraft_.getFlightLogRecord(1, r));
    // The -1 set beforehand is still there, so a failed read leaves the caller's record untouched.
    EXPECT_EQ(r.time_, -1.0f);
    std::string const text = sim_.logText();
    EXPECT_NE(text.find("Resume flight failed: too few log records"), std::string::npos);
    EXPECT_NE(text.find("VskAircraft::getFlightRecord() failed: records out of bounds!"), std::string::npos);

    // Records with a good check value but no place on the earth.
    Record nowhere = at(10.5f, std::nan(""), 8.0, 300.0);
    writeLog({at(10.0f, 47.0, 8.0, 300.0), nowhere});
    ASSERT_TRUE(aircraft_.openFlightLog(module_, true));
    double const lat = aircraft_.lat_;
    EXPECT_FALSE(aircraft_.resumeFlight());
    // A refused resume must not move the aircraft. A NaN taken over would fail here too, as it
    // equals nothing.
    EXPECT_EQ(aircraft_.lat_, lat);

    // A damaged record stops the rebuild of the fixes.
    Record bad = at(11.0f, 47.0, 8.0, 300.0);
    bad.check_ = 1;
    writeLog({at(10.0f, 47.0, 8.0, 300.0), bad});
    vttest::StderrCapture err;
    EXPECT_FALSE(aircraft_.openFlightLog(module_, true));
    // The good record before the damaged one has already become a fix and stays, although the open
    // as a whole fails.
    EXPECT_EQ(aircraft_.fixes_.size(), 1u);
    EXPECT_NE(sim_.logText().find("Couldn't read flight log entry"), std::string::npos);

    // No log to resume.
    std::remove(dir_.file("log/flight.log").c_str());
    EXPECT_FALSE(aircraft_.openFlightLog(module_, true));
    // After the failed open there is no log to write to, so writing reports failure instead of
    // starting a new one.
    EXPECT_FALSE(aircraft_.writeFlightLog(module_));
}

}  // namespace
