// The flight log exported as an IGC file: one fix per 4 s, times of day
// across midnight (checked with gpsbabel), the flight's date, engine-noise
// marks, the task and the failures.

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "IGC.h"
#include "RunProgram.h"
#include "TestSupport.h"
#include "VskAircraft.h"
#include "VskFlightLog.h"
#include "task/VskTask.h"

namespace {

using Record = VskFlightLog::Record;

class FlightLogExport : public ::testing::Test {
protected:
    FlightLogExport() {
        aircraft_.pilot_name_ = "Jo Glider";
        aircraft_.type_ = "Std Cirrus";
        aircraft_.registration_ = "D-VTSC";
        aircraft_.comp_id_ = "SC";
        EXPECT_TRUE(log_.open(dir_.file("flight.log"), false));
    }

    void write(float time, double alt = 500.0, std::uint16_t flags = 0, double lat = 47.5, double lon = -8.25) {
        Record r;
        r.time_ = time;
        r.latitude_ = lat;
        r.longitude_ = lon;
        r.altitude_ = alt;
        r.flags_ = flags;
        ASSERT_TRUE(log_.writeRecord(r));
    }

    void addTaskPoints(int n) {
        aircraft_.task_ = new VskTask;
        for (int i = 0; i < n; ++i) {
            VskTaskPoint p;
            p.latitude = 47.0 + i * 0.1;
            p.longitude = 8.0;
            p.name = "P" + std::to_string(i);
            aircraft_.task_->tps_.push_back(p);
        }
    }

    // Exports and reads the file back.
    IGC::LogFile exported() {
        EXPECT_TRUE(log_.writeIGCLog(igc_path_, aircraft_));
        IGC::LogFile igc;
        vttest::StderrCapture quiet;
        EXPECT_TRUE(igc.load(igc_path_));
        EXPECT_EQ(quiet.text(), "");
        return igc;
    }

    static std::string timeOf(IGC::Fix const& f) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", f.time_.hour_, f.time_.minute_, f.time_.second_);
        return buf;
    }

    vttest::TempDir dir_;
    std::string const igc_path_ = dir_.file("lastflight.igc");
    VskAircraft aircraft_;
    VskFlightLog log_;
};

TEST_F(FlightLogExport, oneFixEveryFourSecondsWithTheHeader) {
    for (int i = 0; i < 20; ++i) write(36000.0f + 0.5f * static_cast<float>(i));
    IGC::LogFile igc = exported();
    ASSERT_EQ(igc.getNumFixes(), 3);
    EXPECT_EQ(timeOf(igc.getFix(0)), "10:00:00");
    EXPECT_EQ(timeOf(igc.getFix(1)), "10:00:04");
    EXPECT_EQ(timeOf(igc.getFix(2)), "10:00:08");
    EXPECT_EQ(igc.getFix(0).siu_, 5);
    EXPECT_EQ(igc.getFix(0).fxa_, 1);
    EXPECT_EQ(igc.getFix(0).getGNSSAltitude(), 500);
    EXPECT_EQ(igc.getFix(0).getPressAltitude(), 500);
    EXPECT_NEAR(igc.getFix(0).pos_.getLongitude(), -8.25, 1e-6);
    EXPECT_EQ(igc.pilot_, "Jo Glider");
    EXPECT_EQ(igc.glider_type_, "Std Cirrus");
    EXPECT_EQ(igc.glider_id_, "D-VTSC");
    EXPECT_EQ(igc.competition_id_, "SC");
    EXPECT_EQ(igc.fr_type_, "Ventara");
    EXPECT_EQ(igc.pressure_sensor_, "Ventara,simulated,32767");
    EXPECT_NE(vttest::readFile(igc_path_).find("\r\nHFPRSPRESSALTSENSOR:Ventara,simulated,32767\r\n"),
              std::string::npos);
    EXPECT_FALSE(igc.has_task_);
    // Without a date from the owner: the UTC date the log was opened on.
    std::time_t const now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    EXPECT_EQ(igc.date_.day_, utc.tm_mday);
    EXPECT_EQ(igc.date_.month_, utc.tm_mon + 1);
    EXPECT_EQ(igc.date_.year_, utc.tm_year % 100);

    // The log is at its end again: recording could go on.
    write(36010.0f);
    Record r;
    ASSERT_TRUE(log_.readRecord(20, r));
    EXPECT_EQ(r.time_, 36010.0f);
}

TEST_F(FlightLogExport, timesAltitudesAndEngineNoise) {
    write(3.5f);                                         // less than 4 s after 0: dropped
    write(4.0f, -3.7, 0x04);                             // winch
    write(8.0f, 100.0, 0x08 | 0x40);                     // gear and water valves only
    write(12.0f, 100.0, 0x01);                           // engine
    write(16.0f, 100.0, 0x02);                           // aerotow
    write(20.0f, 100.0, 0x10);                           // thermals shown
    write(25.0f * 3600.0f + 61.0f, 100.0, 0x20 | 0x80);  // next day; engine out, spare
    IGC::LogFile igc = exported();
    ASSERT_EQ(igc.getNumFixes(), 6);
    EXPECT_EQ(timeOf(igc.getFix(0)), "00:00:04");
    EXPECT_EQ(igc.getFix(0).getGNSSAltitude(), -3);
    EXPECT_NE(vttest::readFile(igc_path_).find("A-0003-0003"), std::string::npos);
    std::vector<int> enl;
    for (IGC::Fix const& f : igc.fixes_) enl.push_back(f.enl_);
    EXPECT_EQ(enl, (std::vector<int>{500, 0, 500, 500, 500, 0}));
    EXPECT_EQ(timeOf(igc.getFix(5)), "01:01:01");
}

TEST_F(FlightLogExport, taskPointsDeclaredAsTheFlightBegan) {
    struct Case {
        int points, turnpoints;
        char const* first_c_line_end;
    } const cases[] = {{4, 2, "000102\r\n"}, {2, 0, "000100\r\n"}, {1, 0, "000100\r\n"}};
    log_.setFlightDate(5, 7, 2026);
    write(37000.0f);  // the first fix
    for (Case const& c : cases) {
        delete aircraft_.task_;
        addTaskPoints(c.points);
        write(37004.0f);
        IGC::LogFile igc = exported();
        ASSERT_TRUE(igc.has_task_) << c.points;
        EXPECT_EQ(igc.task_.num_turnpoints_, c.turnpoints);
        ASSERT_EQ(igc.task_.turnpoints_.size(), static_cast<std::size_t>(c.turnpoints));
        EXPECT_EQ(igc.task_.start_.name_, "P0");
        EXPECT_EQ(igc.task_.finish_.name_, "P" + std::to_string(c.points - 1));
        EXPECT_EQ(igc.task_.takeoff_.name_, "");
        if (c.turnpoints > 0) {
            EXPECT_EQ(igc.task_.turnpoints_[1].name_, "P2");
        }
        std::string const file = vttest::readFile(igc_path_);
        // Declared on the flight's date at its first fix, for that date.
        EXPECT_NE(file.find(std::string("C050726101640050726") + c.first_c_line_end), std::string::npos) << file;
        EXPECT_EQ(igc.task_.decl_time_.hour_, 10);
        EXPECT_EQ(igc.task_.decl_time_.minute_, 16);
        EXPECT_EQ(igc.task_.decl_time_.second_, 40);
        EXPECT_NE(file.find("C0000000N00000000E\r\nC4700000N00800000EP0\r\n"), std::string::npos);
    }
}

TEST_F(FlightLogExport, emptyLogGivesHeaderOnly) {
    IGC::LogFile igc = exported();
    EXPECT_EQ(igc.getNumFixes(), 0);
    std::string const file = vttest::readFile(igc_path_);
    EXPECT_NE(file.find("I033638FXA3940SIU4143ENL\r\n"), std::string::npos);
    EXPECT_EQ(file.find("\nB"), std::string::npos);
}

// A flight from before midnight into the next day: the clock of the
// records starts again at 0, and every fix stays, in gpsbabel's reading too.
TEST_F(FlightLogExport, aFlightAcrossMidnightKeepsItsFixes) {
    log_.setFlightDate(31, 12, 2025);
    for (int i = 0; i < 40; ++i) write(86380.0f + 0.5f * static_cast<float>(i), 500.0 + i);
    for (int i = 0; i < 600; ++i) write(0.5f * static_cast<float>(i), 520.0 + i);
    IGC::LogFile igc = exported();
    std::vector<std::string> times;
    for (IGC::Fix const& f : igc.fixes_) times.push_back(timeOf(f));
    ASSERT_EQ(times.size(), 5u + 75u);
    EXPECT_EQ(times[0], "23:59:40");
    EXPECT_EQ(times[4], "23:59:56");
    EXPECT_EQ(times[5], "00:00:00");
    EXPECT_EQ(times.back(), "00:04:56");
    EXPECT_EQ(igc.date_.day_, 31);
    EXPECT_EQ(igc.date_.month_, 12);
    EXPECT_EQ(igc.date_.year_, 25);

    if (vttest::findProgram("gpsbabel").empty()) GTEST_SKIP() << "gpsbabel is not installed";
    std::string gpx;
    ASSERT_EQ(vttest::runProgram({"gpsbabel", "-i", "igc", "-f", igc_path_, "-o", "gpx", "-F", "-"}, gpx), 0);
    // The track points' times: pressure altitude track, then the GNSS one.
    std::vector<std::string> stamps;
    for (std::size_t at = gpx.find("<trkpt"); at != std::string::npos; at = gpx.find("<trkpt", at + 1)) {
        std::size_t const t = gpx.find("<time>", at);
        ASSERT_NE(t, std::string::npos);
        stamps.push_back(gpx.substr(t + 6, gpx.find("</time>", t) - t - 6));
    }
    ASSERT_EQ(stamps.size(), 2 * times.size());
    for (std::size_t k = 0; k < stamps.size(); ++k) {
        std::size_t const i = k % times.size();
        std::string const day = i < 5 ? "2025-12-31T" : "2026-01-01T";
        EXPECT_EQ(stamps[k], day + times[i] + "Z") << k;
    }
}

// A fix shows the aircraft at the whole second it is stamped with, found
// between the records around it, whatever second the records fall on.
TEST_F(FlightLogExport, fixesShowTheAircraftAtTheirWholeSecond) {
    struct Case {
        char const* what;
        double first, interval;
        double lon0;  // a track from it eastward
        std::vector<std::string> stamps;  // the first three
    } const cases[] = {
        {"on whole and half seconds", 36000.0, 0.5, 8.0, {"10:00:00", "10:00:04", "10:00:08"}},
        // The log begins after its first second: the fix takes the next,
        // and the one after it stays 4 s away.
        {"at .3 and .8", 36000.3, 0.5, 8.0, {"10:00:01", "10:00:05", "10:00:09"}},
        {"as the simulator records", 36000.1, 0.52, 8.0, {"10:00:01", "10:00:05", "10:00:09"}},
        {"every 2 s", 36000.7, 2.0, 8.0, {"10:00:01", "10:00:06", "10:00:10"}},
        {"across the date line", 36000.3, 0.5, 179.9985, {"10:00:01", "10:00:05", "10:00:09"}},
    };
    // 55 m/s north, 5 m/s down: a fix half a second off is 28 m and 2 m off.
    auto lat = [](double t) { return 47.0 + 0.0005 * (t - 36000.0); };
    auto alt = [](double t) { return 1000.0 - 5.0 * (t - 36000.0); };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        auto lon = [&](double t) {
            double const l = c.lon0 + 0.0007 * (t - 36000.0);
            return l > 180.0 ? l - 360.0 : l;
        };
        log_.close();
        ASSERT_TRUE(log_.open(dir_.file("flight.log"), false));
        for (int i = 0; i < 120; ++i) {
            // On the track at the time the record holds.
            float const t = static_cast<float>(c.first + c.interval * i);
            write(t, alt(t), 0, lat(t), lon(t));
        }
        IGC::LogFile igc = exported();
        ASSERT_GE(igc.getNumFixes(), 10);
        for (std::size_t k = 0; k < c.stamps.size(); ++k) EXPECT_EQ(timeOf(igc.getFix(static_cast<int>(k))), c.stamps[k]);
        double prev = 0.0;
        for (IGC::Fix const& f : igc.fixes_) {
            double const t = f.time_.hour_ * 3600.0 + f.time_.minute_ * 60.0 + f.time_.second_;
            SCOPED_TRACE(timeOf(f));
            EXPECT_GE(t - prev, 4.0);
            prev = t;
            // Written to the thousandth of a minute, cut: up to 1.9 m.
            EXPECT_NEAR(f.pos_.getLatitude(), lat(t), 0.001 / 60.0 + 1e-7);
            EXPECT_NEAR(f.pos_.getLongitude(), lon(t), 0.001 / 60.0 + 1e-7);
            EXPECT_NEAR(f.getGNSSAltitude(), alt(t), 1.0);
        }
    }
}

// The file has one date, its first fix's: a log that begins past the
// flight's midnight is dated the next day, across a month's, a year's and
// a leap day's end; one that only runs into the next day keeps its date.
TEST_F(FlightLogExport, datedWithTheDayOfTheFirstFix) {
    struct Case {
        int day, month, year;
        float first;
        char const* date;  // HFDTE
    } const cases[] = {
        {15, 6, 2010, 52200.0f, "HFDTE150610"},  {15, 6, 2010, 86390.0f, "HFDTE150610"},
        {15, 6, 2010, 86400.0f, "HFDTE160610"},  {30, 6, 2010, 90000.0f, "HFDTE010710"},
        {31, 12, 2025, 86410.5f, "HFDTE010126"}, {28, 2, 2024, 86400.0f, "HFDTE290224"},
        {28, 2, 2023, 86400.0f, "HFDTE010323"},  {1, 3, 2024, 2.0f * 86400.0f + 5.0f, "HFDTE030324"},
    };
    addTaskPoints(2);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.date);
        log_.close();
        ASSERT_TRUE(log_.open(dir_.file("flight.log"), false));
        log_.setFlightDate(c.day, c.month, c.year);
        for (int i = 0; i < 40; ++i) write(c.first + 0.5f * static_cast<float>(i));
        exported();
        std::string const file = vttest::readFile(igc_path_);
        EXPECT_NE(file.find(std::string(c.date) + "\r\n"), std::string::npos) << file;
        // The task is declared for that day too.
        std::string const ddmmyy = std::string(c.date).substr(5);
        EXPECT_NE(file.find("\r\nC" + ddmmyy), std::string::npos) << file;
    }
}

TEST_F(FlightLogExport, positionsRoundedToTheThousandthOfAMinute) {
    write(36000.0f, 500.0, 0, 47.5 + 0.0006 / 60.0, -(8.25 + 0.0009 / 60.0));
    write(36004.0f, 500.0, 0, 46.0 + 59.9996 / 60.0, 7.0 + 0.0004 / 60.0);
    IGC::LogFile igc = exported();
    std::string const file = vttest::readFile(igc_path_);
    EXPECT_NE(file.find("B1000004730001N00815001WA"), std::string::npos) << file;
    EXPECT_NE(file.find("B1000044700000N00700000EA"), std::string::npos) << file;
}

// The export replaces the earlier file by a rename: a link to the old file
// keeps its bytes, where a write in place would have changed them too, and
// no temporary file stays behind.
TEST_F(FlightLogExport, writtenBesideAndRenamedOverTheEarlierFile) {
    std::string const earlier = "the earlier flight";
    vttest::writeFile(igc_path_, earlier);
    std::string const link = dir_.file("kept.igc");
    ASSERT_EQ(::link(igc_path_.c_str(), link.c_str()), 0);
    write(36000.0f);
    IGC::LogFile igc = exported();
    EXPECT_EQ(igc.getNumFixes(), 1);
    EXPECT_EQ(vttest::readFile(link), earlier);
    int files = 0;
    for (auto const& e : std::filesystem::directory_iterator(dir_.path())) {
        ++files;
        EXPECT_EQ(e.path().filename().string().find(".tmp."), std::string::npos) << e.path();
    }
    EXPECT_EQ(files, 3) << "flight.log, lastflight.igc and the link";

    // A failed export leaves the earlier file whole.
    std::string const before = vttest::readFile(igc_path_);
    std::string bytes = vttest::readFile(dir_.file("flight.log"));
    bytes[51] = 0;
    log_.close();
    vttest::writeFile(dir_.file("flight.log"), bytes);
    ASSERT_TRUE(log_.open(dir_.file("flight.log"), true));
    vttest::StderrCapture quiet;
    EXPECT_FALSE(log_.writeIGCLog(igc_path_, aircraft_));
    quiet.text();
    EXPECT_EQ(vttest::readFile(igc_path_), before);
}

TEST_F(FlightLogExport, failuresWriteNoFile) {
    write(36000.0f);
    EXPECT_FALSE(log_.writeIGCLog(dir_.file("no/dir/x.igc"), aircraft_));
    // Still at the end: the next record appends.
    write(36004.0f);
    EXPECT_EQ(vttest::readFile(dir_.file("flight.log")).size(), 2u * 52u);

    // A damaged record stops the export before any file is made.
    std::string bytes = vttest::readFile(dir_.file("flight.log"));
    bytes[51] = 0;
    log_.close();
    vttest::writeFile(dir_.file("flight.log"), bytes);
    ASSERT_TRUE(log_.open(dir_.file("flight.log"), true));
    vttest::StderrCapture quiet;
    EXPECT_FALSE(log_.writeIGCLog(igc_path_, aircraft_));
    quiet.text();
    EXPECT_FALSE(vttest::readFile(igc_path_).size() > 0);
}

}  // namespace
