// A headless flight of the demo sailplane by the demo-flight tool leaves a
// flight log and an IGC file with the same fixes, as gpsbabel reads them.

#include <cmath>
#include <string>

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

TEST(DemoFlightLog, loggedFlightExportsTheSameFixes) {
    vttest::TempDir dir;
    std::string out;
    ASSERT_EQ(vttest::runProgram({VT_DEMOFLIGHT, "-datadir=" + repo_data_dir, "-aircraft=stdcirrus",
                                  "-record=" + dir.path(), "100"},
                                 out),
              0)
        << out;

    VskFlightLog log;
    ASSERT_TRUE(log.open(dir.file("log/flight.log"), true));
    // 60 s at one record per 0.5 s (and a step).
    ASSERT_GE(log.numRecords(), 114);
    ASSERT_LE(log.numRecords(), 120);
    IGC::LogFile igc;
    ASSERT_TRUE(igc.load(dir.file("log/lastflight.igc")));
    ASSERT_EQ(igc.getNumFixes(), 15);
    EXPECT_EQ(igc.glider_type_, "Std Cirrus");

    // Each fix is the first record 4 s after the last fix: time, position
    // truncated to the thousandth of a minute, altitude to the metre.
    log.rewind();
    int fix = 0;
    double last = 0.0;
    for (int i = 0; i < log.numRecords(); ++i) {
        VskFlightLog::Record r;
        ASSERT_TRUE(log.readRecord(r));
        if (r.time_ - last < 4.0) continue;
        last = r.time_;
        ASSERT_LT(fix, igc.getNumFixes());
        IGC::Fix const& f = igc.getFix(fix++);
        int const s = static_cast<int>(r.time_);
        EXPECT_EQ(f.time_.hour_ * 3600 + f.time_.minute_ * 60 + f.time_.second_, s);
        EXPECT_NEAR(f.pos_.getLatitude(), r.latitude_, 0.001 / 60.0);
        EXPECT_NEAR(f.pos_.getLongitude(), r.longitude_, 0.001 / 60.0);
        EXPECT_EQ(f.getGNSSAltitude(), static_cast<int>(r.altitude_));
    }
    EXPECT_EQ(fix, igc.getNumFixes());

    if (vttest::findProgram("gpsbabel").empty()) GTEST_SKIP() << "gpsbabel is not installed";
    vttest::expectSameFixes(igc, dir.file("log/lastflight.igc"));
}

}  // namespace
