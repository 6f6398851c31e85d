// A headless flight of the demo sailplane by the demo-flight tool leaves a
// flight log and an IGC file whose fixes are the log's aircraft at their
// stamps, as we, gpsbabel and npm's igc-parser read them.

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "IGC.h"
#include "IGCGpsbabelCheck.h"
#include "RunProgram.h"
#include "TestSupport.h"
#include "VskFlightLog.h"

namespace {

std::string const repo_data_dir = [] {
    std::string const d = VT_TEST_DATA;
    return d.substr(0, d.rfind("/sim/")) + "/data";
}();

struct Logged {
    double t, lat, lon, alt;
};

// The logged aircraft at time t, between the two records that enclose it.
bool loggedAt(std::vector<Logged> const& log, double t, Logged& out) {
    for (std::size_t i = 0; i + 1 < log.size(); ++i) {
        Logged const& a = log[i];
        Logged const& b = log[i + 1];
        if (a.t <= t && t <= b.t && b.t > a.t) {
            double const f = (t - a.t) / (b.t - a.t);
            out = {t, a.lat + f * (b.lat - a.lat), a.lon + f * (b.lon - a.lon), a.alt + f * (b.alt - a.alt)};
            return true;
        }
    }
    return false;
}

int secondsOf(IGC::Fix const& f) { return f.time_.hour_ * 3600 + f.time_.minute_ * 60 + f.time_.second_; }

class DemoFlightLog : public ::testing::Test {
protected:
    void SetUp() override {
        std::string out;
        ASSERT_EQ(vttest::runProgram({VT_DEMOFLIGHT, "-datadir=" + repo_data_dir, "-aircraft=stdcirrus",
                                      "-record=" + dir_.path(), "100"},
                                     out),
                  0)
            << out;
        VskFlightLog log;
        ASSERT_TRUE(log.open(dir_.file("log/flight.log"), true));
        log.rewind();
        for (int i = 0; i < log.numRecords(); ++i) {
            VskFlightLog::Record r;
            ASSERT_TRUE(log.readRecord(r));
            log_.push_back({r.time_, r.latitude_, r.longitude_, r.altitude_});
        }
        ASSERT_TRUE(igc_.load(igc_path_));
    }

    vttest::TempDir dir_;
    std::string const igc_path_ = dir_.file("log/lastflight.igc");
    std::vector<Logged> log_;
    IGC::LogFile igc_;
};

TEST_F(DemoFlightLog, fixesAreTheLoggedAircraftAtTheirStamps) {
    // 60 s at one record per 0.5 s (and a step), one fix per 4 s or so.
    ASSERT_GE(log_.size(), 114u);
    ASSERT_LE(log_.size(), 120u);
    ASSERT_EQ(igc_.getNumFixes(), 15);
    EXPECT_EQ(igc_.glider_type_, "Std Cirrus");
    // The records do not fall on whole seconds, so a record's own place
    // would be up to a second (some 28 m) off its stamp.
    EXPECT_NE(log_.front().t, std::floor(log_.front().t));
    for (IGC::Fix const& f : igc_.fixes_) {
        SCOPED_TRACE(vttest::igcTimeText(f));
        Logged at;
        ASSERT_TRUE(loggedAt(log_, secondsOf(f), at));
        // Truncated to the thousandth of a minute and to the metre.
        EXPECT_NEAR(f.pos_.getLatitude(), at.lat, 0.001 / 60.0 + 1e-9);
        EXPECT_NEAR(f.pos_.getLongitude(), at.lon, 0.001 / 60.0 + 1e-9);
        EXPECT_NEAR(f.getGNSSAltitude(), at.alt, 1.0);
    }

    if (vttest::findProgram("gpsbabel").empty()) GTEST_SKIP() << "gpsbabel is not installed";
    vttest::expectSameFixes(igc_, igc_path_);
}

// npm's igc-parser (tools/igccheck, installed into the build directory by
// its test fixture) reads the date and every fix as we do: the logged
// aircraft at its stamp.
TEST_F(DemoFlightLog, igcParserReadsTheSameFixes) {
    if (vttest::findProgram("node").empty()) GTEST_SKIP() << "node is not installed";
    struct stat st {};
    ASSERT_EQ(::stat(VT_IGCCHECK, &st), 0) << VT_IGCCHECK << " is missing: ctest -R igccheck installs it";
    std::string out;
    ASSERT_EQ(vttest::runProgram({"node", VT_IGCCHECK, igc_path_}, out), 0) << out;
    std::istringstream lines(out);
    std::string word, date;
    lines >> word >> date;
    EXPECT_EQ(word, "date");
    char ours[32];
    std::snprintf(ours, sizeof ours, "20%02d-%02d-%02d", igc_.date_.year_, igc_.date_.month_, igc_.date_.day_);
    EXPECT_EQ(date, ours);
    int n = 0;
    std::string when;
    double lat = 0.0, lon = 0.0;
    int press = 0, gps = 0;
    while (lines >> when >> lat >> lon >> press >> gps) {
        ASSERT_LT(n, igc_.getNumFixes());
        IGC::Fix const& f = igc_.getFix(n++);
        SCOPED_TRACE(when);
        EXPECT_EQ(when, date + "T" + vttest::igcTimeText(f) + "Z");
        EXPECT_NEAR(lat, f.pos_.getLatitude(), 1e-6);
        EXPECT_NEAR(lon, f.pos_.getLongitude(), 1e-6);
        EXPECT_EQ(press, f.getPressAltitude());
        EXPECT_EQ(gps, f.getGNSSAltitude());
        Logged at;
        ASSERT_TRUE(loggedAt(log_, secondsOf(f), at));
        EXPECT_NEAR(lat, at.lat, 0.001 / 60.0 + 1e-6);
        EXPECT_NEAR(lon, at.lon, 0.001 / 60.0 + 1e-6);
        EXPECT_NEAR(gps, at.alt, 1.0);
    }
    EXPECT_EQ(n, igc_.getNumFixes());
}

}  // namespace
