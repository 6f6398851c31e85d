// Cross-check with gpsbabel's IGC reader and writer: the same times,
// positions (to 0.001 minute) and altitudes on both sides.

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "IGC.h"
#include "IGCGpsbabelCheck.h"
#include "RunProgram.h"
#include "TestSupport.h"

namespace {

// Checks the IGC reader and writer against gpsbabel in both directions. One test saves a computed
// track and compares our reading of that file with gpsbabel's. The other has gpsbabel turn a GPX
// track into IGC, then compares our reading with the GPX points and with gpsbabel's reading of the
// same file. Both keep their files in the fixture's temporary directory, and both are skipped when
// the program is not found.
class IGCGpsbabel : public ::testing::Test {
protected:
    void SetUp() override {
        if (vttest::findProgram("gpsbabel").empty()) GTEST_SKIP() << "gpsbabel is not installed";
    }
    vttest::TempDir dir_;
};

TEST_F(IGCGpsbabel, readsTheFilesWeWrite) {
    for (bool pressure : {true, false}) {
        IGC::LogFile log;
        log.date_ = IGC::Date(6, 5, 24);
        // A track over all four hemispheres, below and above sea level.
        for (int i = 0; i < 60; ++i) {
            // Latitude changes sign between fixes 29 and 30, longitude between 14 and 15; the
            // jumps after 40 and 50 bring in large degree values.
            double const lat = -0.4 + 0.0137 * i + (i > 40 ? 45.0 : 0.0);
            double const lon = 0.3 - 0.0213 * i - (i > 50 ? 120.0 : 0.0);
            int const alt = -20 + i * 37;
            // With pressure false every pressure altitude is 0, so the file counts as having none
            // and gpsbabel must give one track of 60 rows, not two.
            log.addFix(10, i / 6, (i % 6) * 10, lat, lon, pressure ? alt + 3 : 0, alt);
        }
        std::string const path = dir_.file(pressure ? "press.igc" : "gnss.igc");
        ASSERT_TRUE(log.save(path));
        IGC::LogFile back;
        ASSERT_TRUE(back.load(path));
        ASSERT_EQ(back.getNumFixes(), 60);
        vttest::expectSameFixes(back, path);
    }
}

TEST_F(IGCGpsbabel, readsTheFilesGpsbabelWritesFromGpx) {
    struct Point {
        double lat, lon, ele;
        char const* time;
    } const points[] = {
        {47.123456, -8.654321, 512.4, "2024-05-06T10:11:12Z"}, {47.2, -8.6, 1520.0, "2024-05-06T10:11:16Z"},
        {-0.5, 0.25, -3.0, "2024-05-06T10:11:20Z"},           {-33.87, 151.21, 40.0, "2024-05-06T23:59:59Z"},
        {0.0001, -0.0001, 0.0, "2024-05-07T00:00:03Z"},
    };
    std::ostringstream gpx;
    gpx << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<gpx version=\"1.1\" creator=\"ventara tests\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
           "<trk><name>check</name><trkseg>\n";
    // The default of six significant digits would write 47.123456 as 47.1235, an error larger than
    // the tolerance checked below.
    gpx.precision(10);
    for (Point const& p : points)
        gpx << "<trkpt lat=\"" << p.lat << "\" lon=\"" << p.lon << "\"><ele>" << p.ele << "</ele><time>" << p.time
            << "</time></trkpt>\n";
    gpx << "</trkseg></trk></gpx>\n";
    std::string const gpx_path = dir_.write("track.gpx", gpx.str());
    std::string const igc_path = dir_.file("track.igc");
    std::string out;
    ASSERT_EQ(vttest::runProgram({"gpsbabel", "-i", "gpx", "-f", gpx_path, "-o", "igc", "-F", igc_path}, out), 0);

    IGC::LogFile log;
    vttest::StderrCapture quiet;
    ASSERT_TRUE(log.load(igc_path));
    quiet.text();
    EXPECT_EQ(log.date_.day_, 6);
    EXPECT_EQ(log.date_.month_, 5);
    EXPECT_EQ(log.date_.year_, 24);
    ASSERT_EQ(log.getNumFixes(), 5);
    for (int i = 0; i < 5; ++i) {
        // Truncated to the thousandth of a minute, altitude to the metre.
        EXPECT_NEAR(log.getFix(i).pos_.getLatitude(), points[i].lat, 0.001 / 60.0 + 1e-9);
        EXPECT_NEAR(log.getFix(i).pos_.getLongitude(), points[i].lon, 0.001 / 60.0 + 1e-9);
        // Altitudes are whole metres in the file, so 512.4 cannot come back exactly.
        EXPECT_NEAR(log.getAltitude(i), points[i].ele, 1.0);
    }
    vttest::expectSameFixes(log, igc_path);
}

}  // namespace
