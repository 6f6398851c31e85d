// A flight resumed from its flight log: the clock at the last record's
// whole second (the next day's after midnight), the task scored up to it,
// and what is flown afterwards in one IGC file with the earlier part,
// dated with the situation's day.

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "IGC.h"
#include "LaunchFixture.h"
#include "TestSupport.h"
#include "VskAtmosphere.h"
#include "VskDataDir.h"
#include "VskFlightLog.h"
#include "VskSimClock.h"
#include "VskSituation.h"
#include "task/VskTask.h"

namespace {

using vttest::field_elevation;
using vttest::field_lat;
using vttest::field_lon;
using Record = VskFlightLog::Record;

// 30 m/s north of the field.
constexpr double north_per_s = 30.0 / 111195.0;

class VskFlightResumeTest : public vttest::LaunchTest {
protected:
    void SetUp() override {
        LaunchTest::SetUp();
        // The tree's data, but a log directory of this test's own.
        for (auto const& e : std::filesystem::directory_iterator(VT_TEST_DATA_DIR))
            if (e.path().filename() != "log")
                std::filesystem::create_symlink(e.path(), data_.file(e.path().filename().string()));
        std::filesystem::create_directories(data_.file("log"));
        Vsk::data_dir = data_.path();
        situation_.aircraftId = "stdcirrus";
        situation_.latitude = field_lat;
        situation_.longitude = field_lon;
        situation_.altitude = 0.0;
        situation_.altitudeRef = Vsk::alt_agl;
        situation_.day = 15;
        situation_.month = 6;
        situation_.year = 2010;
        flight_->setTime(6, 15, 14, 30, 0);
        // Still air without thermals over the field.
        VskGeoBounds const bounds{field_lat - 0.5, field_lon - 0.5, field_lat + 0.5, field_lon + 0.5};
        flight_->atmosphere_ = std::make_unique<VskAtmosphere>(&flight_->ground_, bounds, nullptr);
        VskSituation still;
        still.max_num_thermals = 0;
        still.max_num_sink = 0;
        flight_->atmosphere_->initialize(still);
    }

    // The log of a flight northward from first, one record each 0.5 s, the
    // last at last.
    void writeLog(double first, double last) {
        VskFlightLog log;
        ASSERT_TRUE(log.open(data_.file("log/flight.log"), false));
        int const n = static_cast<int>((last - first) / 0.5);
        for (int k = n; k >= 0; --k) {
            double const t = last - 0.5 * k;
            Record r;
            r.time_ = static_cast<float>(t);
            r.latitude_ = field_lat + north_per_s * (t - first);
            r.longitude_ = field_lon;
            r.altitude_ = field_elevation + 800.0;
            r.heading_ = 0.0f;
            ASSERT_TRUE(log.writeRecord(r));
        }
    }

    VskAircraft& player() { return *flight_->player_aircraft_; }

    vttest::TempDir data_;
    VskSituation situation_;
};

TEST_F(VskFlightResumeTest, ClockFromTheLastRecordAndTheTaskScoredUpToIt) {
    struct Case {
        double first, last;  // the log's records, seconds of the situation's day
        std::uint32_t sim_time;
        int day, month;
    } const cases[] = {
        {52200.0, 52225.7, 52225000u, 15, 6},  // ended 14:30:25.7
        {50300.0, 50400.7, 50400000u, 15, 6},
        {86000.0, 90000.4, 3600000u, 16, 6},  // past midnight: 01:00:00 of the next day
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.last);
        // A task whose start the logged track has flown through.
        situation_.task.clear();
        VskTaskPoint start, finish;
        start.latitude = field_lat + north_per_s * 10.0;
        start.longitude = field_lon;
        finish.latitude = field_lat + 2.0;  // not reached
        finish.longitude = field_lon;
        situation_.task = {start, finish};
        writeLog(c.first, c.last);
        flight_->setTime(6, 15, 14, 30, 0);
        ASSERT_TRUE(flight_->initAircraft(situation_, true));
        EXPECT_EQ(Vsk::sim_time, c.sim_time);
        EXPECT_EQ(flight_->day_, c.day);
        EXPECT_EQ(flight_->month_, c.month);
        // Placed at the last record, not at the situation's start.
        EXPECT_NEAR(player().lat_, field_lat + north_per_s * (c.last - c.first), 1e-6);
        ASSERT_NE(player().task_, nullptr);
        EXPECT_NEAR(player().task_->last_fix_time_, c.last, 0.01);
        flight_->cleanup();
    }
}

// Flown, ended, resumed, flown again: lastflight.igc holds both parts in
// one track on the situation's day, its fixes on after the resume.
TEST_F(VskFlightResumeTest, WhatIsFlownAfterTheResumeReachesTheIGCFile) {
    writeLog(52200.0, 52225.7);
    ASSERT_TRUE(flight_->initAircraft(situation_, true));
    for (int i = 0; i < 20 * 50; ++i) {  // 20 s
        player().timeStep(0.02, *flight_);
        Vsk::sim_time += 20;
    }
    flight_->cleanup();
    IGC::LogFile igc;
    ASSERT_TRUE(igc.load(data_.file("log/lastflight.igc")));
    EXPECT_EQ(igc.date_.day_, 15);
    EXPECT_EQ(igc.date_.month_, 6);
    EXPECT_EQ(igc.date_.year_, 10);
    std::vector<int> seconds;
    for (IGC::Fix const& f : igc.fixes_) seconds.push_back(f.time_.hour_ * 3600 + f.time_.minute_ * 60 + f.time_.second_);
    ASSERT_FALSE(seconds.empty());
    // The log begins at 52200.2 s: its first whole second after that.
    EXPECT_EQ(seconds.front(), 52201);
    // One fix each 4 to 5 s across the resume, up to its last 4 s.
    for (std::size_t i = 1; i < seconds.size(); ++i) {
        EXPECT_GE(seconds[i] - seconds[i - 1], 4) << i;
        EXPECT_LE(seconds[i] - seconds[i - 1], 5) << i;
    }
    EXPECT_GE(seconds.back(), 52225 + 20 - 5);
    // The resumed part goes on where the first ended.
    double const north_end = field_lat + north_per_s * 25.7;
    EXPECT_GT(igc.fixes_.back().pos_.getLatitude(), north_end);
}

}  // namespace
