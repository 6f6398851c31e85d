// Cross-check with gpsbabel's IGC reader and writer: the same times,
// positions (to 0.001 minute) and altitudes on both sides.

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "IGC.h"
#include "RunProgram.h"
#include "TestSupport.h"

namespace {

struct Row {
    double lat = 0.0, lon = 0.0, alt = 0.0;
    std::string time;  // HH:MM:SS
};

// gpsbabel's reading of an IGC file, as unicsv rows (its tracks in order).
std::vector<Row> gpsbabelRows(std::string const& igc) {
    std::string out;
    EXPECT_EQ(vttest::runProgram({"gpsbabel", "-t", "-i", "igc", "-f", igc, "-o", "unicsv", "-F", "-"}, out), 0);
    std::istringstream lines(out);
    std::string line;
    std::getline(lines, line);
    std::vector<std::string> names;
    {
        std::istringstream h(line);
        for (std::string f; std::getline(h, f, ',');) names.push_back(f.substr(0, f.find_last_not_of("\r") + 1));
    }
    std::vector<Row> rows;
    while (std::getline(lines, line)) {
        if (line.empty() || line == "\r") continue;
        std::istringstream r(line);
        Row row;
        std::size_t col = 0;
        for (std::string f; std::getline(r, f, ','); ++col) {
            if (col >= names.size()) break;
            if (names[col] == "Latitude") row.lat = std::stod(f);
            if (names[col] == "Longitude") row.lon = std::stod(f);
            // An altitude of 0 is left empty.
            if (names[col] == "Altitude") row.alt = f.empty() ? 0.0 : std::stod(f);
            if (names[col] == "Time") row.time = f.substr(0, 8);
        }
        rows.push_back(row);
    }
    return rows;
}

std::string timeText(IGC::Fix const& f) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", f.time_.hour_, f.time_.minute_, f.time_.second_);
    return buf;
}

// gpsbabel gives a pressure-altitude track before the GNSS one when the
// file has pressure altitudes; each must match our fixes.
void expectSameFixes(IGC::LogFile& ours, std::vector<Row> const& rows) {
    int const n = ours.getNumFixes();
    ASSERT_GT(n, 0);
    bool const two = ours.hasPressAltitude();
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(two ? 2 * n : n));
    // gpsbabel prints six decimals of a degree: half a unit on top of the
    // 0.001 minute of the file.
    double const tolerance = 0.0005 / 60.0 + 0.6e-6;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        int const i = static_cast<int>(k % static_cast<std::size_t>(n));
        IGC::Fix const& f = ours.getFix(i);
        bool const press = two && k < static_cast<std::size_t>(n);
        SCOPED_TRACE("row " + std::to_string(k));
        EXPECT_EQ(rows[k].time, timeText(f));
        EXPECT_NEAR(rows[k].lat, f.pos_.getLatitude(), tolerance);
        EXPECT_NEAR(rows[k].lon, f.pos_.getLongitude(), tolerance);
        EXPECT_EQ(rows[k].alt, press ? f.getPressAltitude() : f.getGNSSAltitude());
    }
}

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
            double const lat = -0.4 + 0.0137 * i + (i > 40 ? 45.0 : 0.0);
            double const lon = 0.3 - 0.0213 * i - (i > 50 ? 120.0 : 0.0);
            int const alt = -20 + i * 37;
            log.addFix(10, i / 6, (i % 6) * 10, lat, lon, pressure ? alt + 3 : 0, alt);
        }
        std::string const path = dir_.file(pressure ? "press.igc" : "gnss.igc");
        ASSERT_TRUE(log.save(path));
        IGC::LogFile back;
        ASSERT_TRUE(back.load(path));
        ASSERT_EQ(back.getNumFixes(), 60);
        expectSameFixes(back, gpsbabelRows(path));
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
        EXPECT_NEAR(log.getAltitude(i), points[i].ele, 1.0);
    }
    expectSameFixes(log, gpsbabelRows(igc_path));
}

}  // namespace
