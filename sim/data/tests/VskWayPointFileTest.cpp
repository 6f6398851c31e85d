/*
 * Feeds small waypoint files in WinPilot and SeeYou format to a waypoint list and checks the
 * positions, elevations in metres, types and texts that come out. Both readers append to the list
 * and return its new total size, not the number of points just read. They treat bad input
 * differently: a malformed WinPilot line ends the reading with -1, while a SeeYou point with a bad
 * position is logged and passed over. Files are written to a temporary directory, and log messages
 * are read back from captured stderr.
 */
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "task/VskWayPointList.h"

namespace {

// Six numbered lines go in and four points come out: the lines that start with a space or a tab
// are passed over, as are the comment and the empty line. Elevations take an F or M suffix or
// none, and none means metres, so 1000F becomes 1000 * 0.3048 = 304.8. Hemisphere letters may be
// lower case, and a trailing carriage return must not end up in a name.
TEST(VskWinPilotTest, ReadsCoordinatesElevationsAndNames) {
    vttest::TempDir dir;
    std::string const path = dir.write("waypoints.dat",
                                       "* comment line\n"
                                       "1,52:30.05N,013:15:36W,1000F,T,Alpha,first point\n"
                                       "2,52:30.10N,013:15.5E,305M,AT,Bravo\r\n"
                                       " 3,10:00:00N,010:00:00E,1,T,Indented\n"
                                       "\t4,10:00:00N,010:00:00E,1,T,Tabbed\n"
                                       "\n"
                                       "5,,,33:52:12S,,151:12:30e,,305,T,,Sydney,,harbour\n"
                                       "6,00:30:00s,000:30:00w,12.5,T,South West\n");
    VskWayPointList list;
    ASSERT_EQ(list.readWinPilot(path), 4);
    // Stops the test on a wrong size, because the loop below uses the list's size to index the
    // expected table.
    ASSERT_EQ(list.size(), 4u);

    struct Expect {
        char const* name;
        double lat, lon, elev;
        char const* desc;
    } expect[] = {
        {"Alpha", 52.5 + 0.05 / 60, -13.26, 304.8, "first point"},
        {"Bravo", 52.5 + 0.1 / 60, 13.0 + 15.5 / 60, 305.0, ""},
        // Runs of commas count as one.
        {"Sydney", -(33 + 52.0 / 60 + 12.0 / 3600), 151 + 12.0 / 60 + 30.0 / 3600, 305.0, "harbour"},
        {"South West", -0.5, -0.5, 12.5, ""},
    };
    for (std::size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(expect[i].name);
        EXPECT_EQ(list[i].name, expect[i].name);
        EXPECT_NEAR(list[i].latitude, expect[i].lat, 1e-12);
        EXPECT_NEAR(list[i].longitude, expect[i].lon, 1e-12);
        EXPECT_NEAR(list[i].elevation, expect[i].elev, 1e-9);
        EXPECT_EQ(list[i].description, expect[i].desc);
        // This format supplies neither an index nor a type here, so the points keep -1 and 0.
        EXPECT_EQ(list[i].index, -1);
        EXPECT_EQ(list[i].type, 0);
    }
}

// The reader is stricter than parseDMS, which accepts an angle without a hemisphere letter and
// minutes that end in a bare point. Here both are errors. Points read before the bad line stay in
// the list, so a caller that gets -1 may still hold part of a file.
TEST(VskWinPilotTest, MalformedLinesEndTheReading) {
    vttest::TempDir dir;
    struct Case {
        char const* bad_line;
        char const* message;
    } cases[] = {
        {"2,52:30.00N\n", nullptr},
        {"2,52:30N,013:00:00E,10,T,NoMinutes\n", "parse error (lat)"},
        {"2,52:30:00,013:00:00E,10,T,NoHemisphere\n", "parse error (lat)"},
        {"2,52:30:00N,east,10,T,Word\n", "parse error (lon)"},
        {"2,52:30:00N,13:00.E,10,T,NoDecimals\n", "parse error (lon)"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.bad_line);
        // The bad line sits between two good ones: the first must survive, and the third shows
        // that reading stops instead of skipping ahead.
        std::string const path =
            dir.write("w.dat", std::string("1,10:00:00N,010:00:00E,1,T,Good\n") + c.bad_line +
                                   "3,11:00:00N,011:00:00E,1,T,NeverRead\n");
        VskWayPointList list;
        vttest::StderrCapture err;
        EXPECT_EQ(list.readWinPilot(path), -1);
        std::string const text = err.text();
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].name, "Good");
        // The line with too few fields has no expected message, so for it the return value and the
        // list contents alone are checked.
        if (c.message) {
            EXPECT_NE(text.find(std::string(c.message) + "\n"), std::string::npos) << text;
        }
    }
}

TEST(VskWinPilotTest, OverlongLineIsSkippedAndReadingGoesOn) {
    vttest::TempDir dir;
    // With its 27 leading characters the second line comes to 327, past the limit of 255.
    std::string const long_name(300, 'x');
    std::string const path = dir.write("w.dat", "1,10:00:00N,010:00:00E,1,T,First\n"
                                                "2,10:00:00N,010:00:00E,1,T," +
                                                    long_name +
                                                    "\n"
                                                    "3,11:00:00N,011:00:00E,1,T,Third\n");
    VskWayPointList list;
    vttest::StderrCapture err;
    // A total of 2 also shows that the tail beyond the limit is discarded. Taken as a line of its
    // own, the run of x would be malformed and end the reading with -1.
    EXPECT_EQ(list.readWinPilot(path), 2);
    std::string const text = err.text();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "First");
    EXPECT_EQ(list[1].name, "Third");
    EXPECT_NE(text.find("longer than 255"), std::string::npos) << text;
}

// Calls with both readers on one list show the running total: 1, then 2, then 3. The same file
// read twice adds its point twice, as duplicates are not filtered.
TEST(VskWaypointFilesTest, MissingFileAndAppending) {
    vttest::TempDir dir;
    VskWayPointList list;
    EXPECT_EQ(list.readWinPilot(dir.file("none.dat")), 0);
    EXPECT_EQ(list.readSeeYou(dir.file("none.cup")), 0);
    EXPECT_TRUE(list.empty());

    std::string const dat = dir.write("w.dat", "1,10:00:00N,010:00:00E,1,T,First\n");
    std::string const cup = dir.write("w.cup", "\"Second\",S,,1000.000N,01000.000E,1m,1,,,,\n");
    EXPECT_EQ(list.readWinPilot(dat), 1);
    EXPECT_EQ(list.readSeeYou(cup), 2);
    EXPECT_EQ(list.readWinPilot(dat), 3);
    // A missing file returns 0 even though the list still holds three points, so 0 means that
    // nothing was opened, not that the list is empty.
    EXPECT_EQ(list.readSeeYou(dir.file("none.cup")), 0);
    EXPECT_EQ(list.size(), 3u);
}

// 1e999 exceeds the largest double and would convert to infinity. The point is kept with elevation
// 0, with or without a sign and a unit of feet, so that no infinite height reaches later
// arithmetic.
TEST(VskWaypointFilesTest, ElevationsBeyondTheRangeOfADoubleGiveZero) {
    vttest::TempDir dir;
    VskWayPointList list;
    EXPECT_EQ(list.readWinPilot(dir.write("w.dat", "1,10:00:00N,010:00:00E,1e999,T,A\n"
                                                   "2,10:00:00N,010:00:00E,-1e999F,T,B\n")),
              2);
    EXPECT_EQ(list.readSeeYou(dir.write("w.cup", "\"C\",,,1000.000N,01000.000E,1e999m,1,,,,\n"
                                                 "\"D\",,,1000.000N,01000.000E,1e999ft,1,,,,\n")),
              4);
    for (VskWayPoint const& wp : list) EXPECT_EQ(wp.elevation, 0.0) << wp.name;
}

TEST(VskSeeYouTest, ReadsFieldsStylesAndUnits) {
    vttest::TempDir dir;
    std::string const path = dir.write(
        "waypoints.cup",
        "name,code,country,lat,lon,elev,style,rwdir,rwlen,freq,desc\n"
        "\"Alpha\",ALP,DE,5230.250N,01315.500E,120.0m,5,090,800m,123.500,\"Gliding site\"\n"
        "\"Bravo\",BRA,DE,3330.000S,07015.000W,500ft,1,,,\n"
        "\"Charlie\",CHA,,0000.006N,00000.006W,100,3,,,,\"\"\n"
        "\"Dome\",,,4600.000N,00800.000E,4000m,7,,,,\r\n"
        "\"Pass\",,,4600.000N,00800.000E,2000m,14,,,,\n"
        "\"Grass\",,,4600.000N,00800.000E,2000m,2,,,,\n"
        "\"Solid\",,,4600.000N,00800.000E,2000m,4,,,,\n"
        "\"Tower\",,,4600.000N,00800.000E,2000m,6,,,,\n"
        "\"Huge\",,,4600.000N,00800.000E,2000m,4294967298,,,,\n"  // no style, not 2 modulo 2^32
        "\"Short\",,,4600.000N,00800.000E,2000m\n"
        "Unquoted,,,4600.000N,00800.000E,2000m,1,,,,\n"
        "-----Related Tasks-----\n");
    VskWayPointList list;
    // Also protects the loop below, which indexes the nine expected rows by the list's size.
    ASSERT_EQ(list.readSeeYou(path), 9);

    struct Expect {
        char const* name;
        double lat, lon, elev;
        int type;
        char const* desc;
    } expect[] = {
        {"Alpha", 52.5 + 0.25 / 60, 13.25 + 0.5 / 60, 120.0, 1, "Gliding site"},
        {"Bravo", -33.5, -70.25, 152.4, 0, ""},
        {"Charlie", 0.0001, -0.0001, 100.0, 2, ""},
        {"Dome", 46.0, 8.0, 4000.0, 9, ""},
        {"Pass", 46.0, 8.0, 2000.0, 3, ""},
        {"Grass", 46.0, 8.0, 2000.0, 1, ""},
        {"Solid", 46.0, 8.0, 2000.0, 1, ""},
        {"Tower", 46.0, 8.0, 2000.0, 9, ""},
        {"Huge", 46.0, 8.0, 2000.0, 0, ""},
    };
    for (std::size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(expect[i].name);
        EXPECT_EQ(list[i].name, expect[i].name);
        EXPECT_NEAR(list[i].latitude, expect[i].lat, 1e-12);
        EXPECT_NEAR(list[i].longitude, expect[i].lon, 1e-12);
        EXPECT_NEAR(list[i].elevation, expect[i].elev, 1e-9);
        EXPECT_EQ(list[i].type, expect[i].type);
        EXPECT_EQ(list[i].description, expect[i].desc);
        EXPECT_EQ(list[i].index, -1);
    }
}

// A split at every comma would shift the columns and read part of the code as a position. Unlike
// in the WinPilot format, empty fields count here, since columns are found by position.
TEST(VskSeeYouTest, CommaInsideQuotesKeepsTheFields) {
    vttest::TempDir dir;
    std::string const path = dir.write("w.cup",
                                       "\"Hill, North\",\"HN, 1\",FR,4530.000N,00615.000E,1500.0m,3,,,,"
                                       "\"Field, long grass, wind from west\"\n");
    VskWayPointList list;
    ASSERT_EQ(list.readSeeYou(path), 1);
    EXPECT_EQ(list[0].name, "Hill, North");
    EXPECT_DOUBLE_EQ(list[0].latitude, 45.5);
    EXPECT_DOUBLE_EQ(list[0].longitude, 6.25);
    EXPECT_DOUBLE_EQ(list[0].elevation, 1500.0);
    EXPECT_EQ(list[0].type, 2);
    EXPECT_EQ(list[0].description, "Field, long grass, wind from west");
}

// In turn: letters among the digits, a digit in place of the hemisphere, 75 minutes, N on a
// longitude, and 95 degrees of latitude. Each one drops its own point, and the good line after
// them is still read.
TEST(VskSeeYouTest, BadPositionsAreSkippedNotPlacedAtZero) {
    vttest::TempDir dir;
    std::string const path = dir.write("w.cup",
                                       "\"Letters\",,,52AB.250N,01315.500E,1m,1,,,,\n"
                                       "\"NoHemisphere\",,,5230.2500,01315.500E,1m,1,,,,\n"
                                       "\"BadMinutes\",,,5275.250N,01315.500E,1m,1,,,,\n"
                                       "\"WrongLetter\",,,5230.250N,01315.500N,1m,1,,,,\n"
                                       "\"Far\",,,9530.250N,01315.500E,1m,1,,,,\n"
                                       "\"Good\",,,5230.250N,01315.500E,1m,1,,,,\n");
    VskWayPointList list;
    vttest::StderrCapture err;
    EXPECT_EQ(list.readSeeYou(path), 1);
    std::string const text = err.text();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "Good");
    // One log line per skipped point.
    std::size_t lines = 0;
    // Restarting one character past each hit finds the next message and lets the loop end at npos.
    for (std::size_t p = text.find("bad position"); p != std::string::npos; p = text.find("bad position", p + 1))
        ++lines;
    EXPECT_EQ(lines, 5u) << text;
}

TEST(VskSeeYouTest, OverlongLineIsSkipped) {
    vttest::TempDir dir;
    std::string const path = dir.write("w.cup", "\"Long\",,,5230.250N,01315.500E,1m,1,,,,\"" +
                                                    std::string(1100, 'd') +
                                                    "\"\n"
                                                    "\"After\",,,5230.250N,01315.500E,1m,1,,,,\n");
    VskWayPointList list;
    // The captured text is not compared, so this test fixes the skipping but not the wording of a
    // message.
    vttest::StderrCapture err;
    EXPECT_EQ(list.readSeeYou(path), 1);
    EXPECT_EQ(list[0].name, "After");
}

// Checks the SeeYou reader against a file from an independent writer: points go out as CSV,
// gpsbabel converts them to cup, and the list reads the result. The test is skipped where the
// program is absent from this exact path.
TEST(VskSeeYouTest, ReadsBackWhatGpsbabelWrites) {
    if (access("/usr/bin/gpsbabel", X_OK) != 0) GTEST_SKIP() << "gpsbabel is not installed";
    struct Point {
        char const* name;
        double lat, lon, elev;
    } points[] = {
        {"Alpha One", 52.504166667, 13.258333333, 120.0}, {"South West", -33.5, -70.25, 500.0},
        {"Near Zero", 0.0001, -0.0001, 0.0},              {"Date Line", 10.999, 179.5, 1234.5},
        {"Deep South", -77.84611, 166.66833, 24.0},       {"Pole Side", 89.99, -179.99, 3.0},
    };
    vttest::TempDir dir;
    std::string csv = "name,lat,lon,alt\n";
    char line[200];
    for (auto const& p : points) {
        std::snprintf(line, sizeof line, "%s,%.9f,%.9f,%.1f\n", p.name, p.lat, p.lon, p.elev);
        csv += line;
    }
    std::string const in = dir.write("points.csv", csv);
    std::string const out = dir.file("points.cup");
    // The single quotes keep blanks in the paths from splitting the command; a path that itself
    // holds a single quote would break it.
    std::string const cmd = "/usr/bin/gpsbabel -i unicsv -f '" + in + "' -o cup -F '" + out + "' 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;

    VskWayPointList list;
    ASSERT_EQ(list.readSeeYou(out), static_cast<int>(std::size(points))) << vttest::readFile(out);
    for (std::size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(points[i].name);
        EXPECT_EQ(list[i].name, points[i].name);
        // Three decimals of minutes.
        EXPECT_NEAR(list[i].latitude, points[i].lat, 0.0005 / 60 + 1e-12);
        EXPECT_NEAR(list[i].longitude, points[i].lon, 0.0005 / 60 + 1e-12);
        // Half of the last decimal written, for an elevation with one decimal.
        EXPECT_NEAR(list[i].elevation, points[i].elev, 0.05 + 1e-9);
    }
}

}  // namespace
