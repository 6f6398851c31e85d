// The scenery's waypoint files: what the simulator's readers and gpsbabel
// read back from them, and the demo landscape's landmarks.

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RunProgram.h"
#include "TestSupport.h"
#include "TzxDemoField.h"
#include "TzxWaypointFiles.h"
#include "task/VskWayPointList.h"

namespace {

// Both read-back tests compare against this list by index, so the order here is also the order
// expected in the files.
std::vector<TzxLandmark> somePlaces() {
    std::vector<TzxLandmark> out(4);
    out[0] = {"Demo Airfield", "DEMO", 44.2, 5.9, 540, 5, 100, 1000, "Runway 10/28 paved"};
    out[1] = {"Summit", "SUMMIT", 44.308283, 5.905357, 2101, 7, -1, 0, "Main ridge"};
    // South and west, quotes and commas in the texts.
    out[2] = {"Cape \"Horn\", south", "HORN", -55.9833, -67.2667, 0.4, 1, -1, 0, "far, away"};
    // West of Greenwich by only 0.03 minutes, or 1.8 seconds. The degrees are zero, so the
    // hemisphere letter alone carries the sign. The empty description is a case of its own.
    out[3] = {"Greenwich", "GRNW", 51.4769, -0.0005, 46, 1, -1, 0, ""};
    return out;
}

TEST(TzxWaypointFiles, BothFormatsReadBackAsTheSamePoints) {
    vttest::TempDir tmp;
    std::string const dir = tmp.path();
    std::vector<TzxLandmark> const places = somePlaces();
    std::string error;
    ASSERT_TRUE(TzxWaypointFiles::write(places, dir, error)) << error;
    VskWayPointList cup, dat;
    // The counts are asserted, not just expected, because the loop below indexes both lists up to
    // places.size().
    ASSERT_EQ(cup.readSeeYou(dir + "/waypoints.cup"), 4);
    ASSERT_EQ(dat.readWinPilot(dir + "/waypoints.dat"), 4);
    for (std::size_t i = 0; i < places.size(); ++i) {
        TzxLandmark const& p = places[i];
        // A thousandth of a minute, and a second.
        EXPECT_NEAR(cup[i].latitude, p.lat, 1.0 / 60000 / 2 + 1e-9) << p.name;
        // Half of the last written digit is the most that rounding can cost, and 1e-9 absorbs
        // floating-point noise. Summit's latitude 44.308283 is 18.49698 minutes past 44 degrees,
        // which rounds to 18.497.
        EXPECT_NEAR(cup[i].longitude, p.lon, 1.0 / 60000 / 2 + 1e-9) << p.name;
        // The same latitude in whole seconds is 44:18:30, rounded from 29.82 seconds, so this
        // format is allowed a much wider error.
        EXPECT_NEAR(dat[i].latitude, p.lat, 1.0 / 3600 / 2 + 1e-9) << p.name;
        EXPECT_NEAR(dat[i].longitude, p.lon, 1.0 / 3600 / 2 + 1e-9) << p.name;
        EXPECT_NEAR(cup[i].elevation, p.elevation, 0.05) << p.name;
        // The .dat file holds whole metres, so Horn's 0.4 may come back as 0. The .cup file keeps
        // one decimal and gets the tighter bound above.
        EXPECT_NEAR(dat[i].elevation, p.elevation, 0.5) << p.name;
    }
    EXPECT_EQ(cup[0].name, "Demo Airfield");
    EXPECT_EQ(dat[0].name, "Demo Airfield");
    // Each quote and comma comes back as one space, with nothing collapsed: two spaces before
    // Horn, and three after it from the quote, the comma and the original space.
    EXPECT_EQ(cup[2].name, "Cape  Horn   south");
    EXPECT_EQ(dat[2].name, "Cape  Horn   south");
    EXPECT_EQ(cup[0].description, "Runway 10/28 paved");
    // Degrees and minutes run together, with two digits of degrees for latitude and three for
    // longitude: 5.9 becomes 005 and 54.000.
    EXPECT_EQ(TzxWaypointFiles::cupLine(places[0]),
              "\"Demo Airfield\",\"DEMO\",,4412.000N,00554.000E,540.0m,5,100,1000.0m,,\"Runway 10/28 paved\"");
    EXPECT_EQ(TzxWaypointFiles::datLine(places[0], 1), "1,44:12:00N,05:54:00E,540,ALT,Demo Airfield,Runway 10/28 paved");

    // An unwritable place is a failure with its reason.
    EXPECT_FALSE(TzxWaypointFiles::write(places, dir + "/missing/dir", error));
    EXPECT_NE(error.find("waypoints.cup"), std::string::npos);
}

TEST(TzxWaypointFiles, GpsbabelReadsTheSeeYouFileWithTheSamePoints) {
    if (vttest::findProgram("gpsbabel").empty()) GTEST_SKIP() << "gpsbabel is not installed";
    vttest::TempDir tmp;
    std::string const dir = tmp.path();
    std::vector<TzxLandmark> const places = somePlaces();
    std::string error;
    ASSERT_TRUE(TzxWaypointFiles::write(places, dir, error)) << error;
    std::string out;
    // The output file "-" sends the converted table to standard output, which is parsed from out
    // below.
    ASSERT_EQ(vttest::runProgram({"gpsbabel", "-i", "cup", "-f", dir + "/waypoints.cup", "-o", "unicsv", "-F", "-"}, out), 0);
    // No,Latitude,Longitude,Name,Altitude,Description; the name is the
    // code column, its quotes kept.
    std::istringstream lines(out);
    std::string line;
    std::getline(lines, line);
    // Pins the column order that the indices f[1] to f[4] rely on.
    EXPECT_EQ(line.substr(0, 29), "No,Latitude,Longitude,Name,Al");
    std::size_t i = 0;
    while (std::getline(lines, line) && i < places.size()) {
        std::vector<std::string> f;
        std::istringstream row(line);
        // Splitting ignores quoting. That is enough here because the codes hold no commas, and the
        // one in "far, away" falls after the columns that are read.
        for (std::string c; std::getline(row, c, ',');) f.push_back(c);
        ASSERT_GE(f.size(), 5u) << line;
        std::string name;
        for (char c : f[3])
            if (c != '"') name.push_back(c);
        TzxLandmark const& p = places[i++];
        EXPECT_EQ(name, p.code);
        EXPECT_NEAR(std::stod(f[1]), p.lat, 1.0 / 60000 / 2 + 1e-6) << p.name;
        EXPECT_NEAR(std::stod(f[2]), p.lon, 1.0 / 60000 / 2 + 1e-6) << p.name;
        // gpsbabel leaves an altitude of 0 empty.
        EXPECT_NEAR(f[4].empty() ? 0.0 : std::stod(f[4]), p.elevation, 0.05) << p.name;
    }
    // Too few rows would end the loop without a failed check, so the count is compared here.
    EXPECT_EQ(i, places.size());
}

TEST(TzxWaypointFiles, DemoLandmarksLieWhereTheirNamesSay) {
    TzxDemoField const demo(44.2, 5.9, 1);
    std::vector<TzxLandmark> const marks = demo.landmarks();
    // Returns a pointer into marks, or null when no landmark has that name.
    auto find = [&](std::string const& name) -> TzxLandmark const* {
        for (auto const& m : marks)
            if (m.name == name) return &m;
        return nullptr;
    };
    // Asserting that each name exists ends the test early, which lets the code below dereference
    // find() without checking.
    for (char const* name : {"Demo Airfield", "Village", "Lake", "Ridge West End", "Ridge East End", "Summit", "West Pass",
                             "East Pass", "South Ridge"})
        ASSERT_NE(find(name), nullptr) << name;
    TzxLandmark const& field = *find("Demo Airfield");
    EXPECT_DOUBLE_EQ(field.lat, 44.2);
    EXPECT_DOUBLE_EQ(field.lon, 5.9);
    EXPECT_DOUBLE_EQ(field.elevation, TzxDemoField::airfield_elevation);
    EXPECT_EQ(field.style, 5);
    // Every elevation is the ground's there.
    for (auto const& m : marks) EXPECT_NEAR(m.elevation, demo.height(m.lat, m.lon), 0.5) << m.name;
    // The summit tops the ridge; the passes are saddles well below it, to
    // the west and east of each other, and above the valley.
    TzxLandmark const &summit = *find("Summit"), &west = *find("West Pass"), &east = *find("East Pass");
    for (TzxLandmark const* m : {find("Ridge West End"), find("Ridge East End"), &west, &east})
        EXPECT_LT(m->elevation, summit.elevation) << m->name;
    EXPECT_GT(summit.elevation, 1800);
    EXPECT_LT(west.lon, east.lon);
    for (TzxLandmark const* pass : {&west, &east}) {
        EXPECT_LT(pass->elevation, summit.elevation - 100) << pass->name;
        EXPECT_GT(pass->elevation, 1000) << pass->name;
        EXPECT_EQ(pass->style, 6);
        // About 12 km north of the airfield, on the ridge.
        EXPECT_NEAR((pass->lat - 44.2) * 111000.0, 12000, 2500) << pass->name;
    }
    // A tenth of a degree of latitude is about 11 km, so this ridge lies well south of the
    // airfield, across from the passes.
    EXPECT_LT(find("South Ridge")->lat, 44.2 - 0.1);
    EXPECT_GT(find("South Ridge")->elevation, 900);
}

}  // namespace
