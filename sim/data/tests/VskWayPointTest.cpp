/*
 * Covers the waypoint itself and the operations on a list of them: distance and bearing, tolerant
 * equality, shared reference-counted actions, lookup and sorting. Sorting by distance is checked
 * against calcDist, which is in turn compared with calcDistBearing, so the geometry test underpins
 * the list tests. Expected lengths come from one constant, 60 nautical miles of 1852 m per degree,
 * or 111120 m.
 */
#include <cmath>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "task/VskWayPoint.h"
#include "task/VskWayPointList.h"
#include "task/VskWaypointActionScanArea.h"

namespace {

// One degree of great-circle arc: sixty nautical miles.
constexpr double deg_m = 111120.0;

VskWayPoint makeWp(std::string const& name, double lat, double lon, double elev = 0.0) {
    VskWayPoint wp;
    wp.name = name;
    wp.latitude = lat;
    wp.longitude = lon;
    wp.elevation = elev;
    return wp;
}

// The waypoint is the destination and the arguments are the start, so the bearing is the one to
// fly towards the waypoint. Due north gives 0 while coincident points give 360, so callers can
// meet both ends of the circle.
TEST(VskWayPointTest, DistanceAndBearing) {
    struct Case {
        double from_lat, from_lon, to_lat, to_lon;
        double dist, bearing;
    } cases[] = {
        {0, 0, 0, 1, deg_m, 90},
        {0, 0, 1, 0, deg_m, 0},
        {0, 0, -1, 0, deg_m, 180},
        {0, 0, 0, -1, deg_m, 270},
        // Legs along a meridian away from the equator, both ways.
        {47.25, 8.5, 48.25, 8.5, deg_m, 0},
        {48.25, 8.5, 47.25, 8.5, deg_m, 180},
        {-33.0, -70.0, -34.5, -70.0, 1.5 * deg_m, 180},
        // Across the date line.
        {0, 179.5, 0, -179.5, deg_m, 90},
        // Coincident points: no distance, bearing 360.
        {52.5, 13.25, 52.5, 13.25, 0, 360},
        // North-east on the equator start: 45 degrees at the first point.
        {0, 0, 1e-4, 1e-4, std::sqrt(2.0) * 1e-4 * deg_m, 45},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from_lat << "," << c.from_lon << " -> " << c.to_lat << "," << c.to_lon);
        VskWayPoint wp = makeWp("x", c.to_lat, c.to_lon);
        // Starting at -1 makes an output that is never written fail the checks.
        double dist = -1, bearing = -1;
        wp.calcDistBearing(c.from_lat, c.from_lon, dist, bearing);
        // The tolerance is one part in a million, with a floor of 1e-6 m so that the zero distance
        // case does not demand an exact match.
        EXPECT_NEAR(dist, c.dist, 1e-6 * std::max(1.0, c.dist));
        EXPECT_NEAR(bearing, c.bearing, 1e-6);
        EXPECT_DOUBLE_EQ(wp.calcDist(c.from_lat, c.from_lon), dist);
    }
}

// Positions 0.000005 degree apart are equal and 0.00002 apart are not, so equality is not
// transitive: four small steps, each equal to the last, end in an unequal point. Names compare
// with case, while description and type are ignored. The comparison also writes a trace to stderr,
// which the end of the test checks.
TEST(VskWayPointTest, Equality) {
    VskWayPoint a = makeWp("Alpha", 52.5, 13.25, 120.0);
    vttest::StderrCapture err;
    EXPECT_TRUE(a == a);
    VskWayPoint b = a;
    b.latitude += 0.000005;
    b.elevation += 0.000009;
    b.description = "ignored";
    b.type = 3;
    EXPECT_TRUE(a == b);
    b = a;
    b.latitude += 0.00002;
    EXPECT_FALSE(a == b);
    b = a;
    b.longitude -= 0.00002;
    EXPECT_FALSE(a == b);
    b = a;
    b.elevation += 0.1;
    EXPECT_FALSE(a == b);
    b = a;
    b.name = "alpha";
    EXPECT_FALSE(a == b);
    std::string const trace = err.text();
    EXPECT_NE(trace.find("wp1\n"), std::string::npos);
    EXPECT_NE(trace.find("wp ok\n"), std::string::npos);
}

TEST(VskWayPointTest, CopiesShareActions) {
    // The count starts at 0 and rises with each waypoint that holds the action: 1 for a, then 3
    // once b and c share it. The extra reference makes 4, and leaving the block takes off three.
    auto* scan = new VskWaypointActionScanArea;
    {
        VskWayPoint a = makeWp("Field", 1, 2);
        a.actions.push_back(scan);
        EXPECT_EQ(scan->numRef(), 1);
        VskWayPoint b = a;
        VskWayPoint c;
        c = b;
        EXPECT_EQ(scan->numRef(), 3);
        ASSERT_EQ(c.actions.size(), 1u);
        EXPECT_EQ(c.actions[0].get(), scan);
        // Keep the action alive past the waypoints to see the counts fall.
        scan->incRef();
    }
    EXPECT_EQ(scan->numRef(), 1);
    scan->decRef();
    // The explicit delete relies on decRef() merely lowering the count and not freeing the object.
    delete scan;
}

TEST(VskWayPointTest, ScanAreaValues) {
    VskWaypointActionScanArea def;
    EXPECT_EQ(def.width, 50.0);
    EXPECT_EQ(def.length, 1000.0);
    EXPECT_EQ(def.direction, 0.0);
    EXPECT_EQ(def.altitude, 100.0);
    EXPECT_EQ(def.speed, 25.0);
    EXPECT_EQ(def.lines, 10);
    VskWaypointActionScanArea set(20, 300, 45, 150, 30, 4);
    EXPECT_EQ(set.width, 20.0);
    EXPECT_EQ(set.length, 300.0);
    EXPECT_EQ(set.direction, 45.0);
    EXPECT_EQ(set.altitude, 150.0);
    EXPECT_EQ(set.speed, 30.0);
    EXPECT_EQ(set.lines, 4);
    // Zero and negative counts are raised to 1, so a scan area has at least one line.
    for (int n : {0, -3}) {
        set.setScanNumLines(n);
        EXPECT_EQ(set.lines, 1);
    }
    set.setScanNumLines(7);
    EXPECT_EQ(set.lines, 7);
}

TEST(VskWayPointListTest, FindAndSort) {
    VskWayPointList list;
    list.wps_ = {makeWp("delta", 0, 0.3), makeWp("Bravo", 0, 0.1), makeWp("alpha", 0, -0.2),
                 makeWp("Charlie", 0, 0.05)};
    list.wps_[2].index = 7;

    // Lookup by number goes by the index field, not the position: 7 is found although the list has
    // four entries.
    ASSERT_NE(list.find(7), nullptr);
    EXPECT_EQ(list.find(7)->name, "alpha");
    EXPECT_EQ(list.find(8), nullptr);
    ASSERT_NE(list.find("Bravo"), nullptr);
    EXPECT_EQ(list.find("Bravo")->longitude, 0.1);
    EXPECT_EQ(list.find("bravo"), nullptr);

    list.sortByName();
    std::vector<std::string> names;
    for (auto const& wp : list) names.push_back(wp.name);
    // Names sort by character code, so capitals come before lower case and "alpha" follows
    // "Charlie".
    EXPECT_EQ(names, (std::vector<std::string>{"Bravo", "Charlie", "alpha", "delta"}));

    list.sortByDistance(0.0, 0.12);
    names.clear();
    for (auto const& wp : list) names.push_back(wp.name);
    // Distances from longitude 0.12 are 0.02, 0.07, 0.18 and 0.32 degrees in this order.
    EXPECT_EQ(names, (std::vector<std::string>{"Bravo", "Charlie", "delta", "alpha"}));

    dist_sort closer(0.0, 0.12);
    EXPECT_TRUE(closer(list[0], list[1]));
    EXPECT_FALSE(closer(list[3], list[2]));
}

// Larger lists, sorted in place: nearest first, every waypoint kept once.
TEST(VskWayPointListTest, SortByDistanceKeepsEveryPoint) {
    // A fixed seed repeats the same random sequence on each run, so a failure can be reproduced.
    std::mt19937 rng(238);
    for (int n : {0, 1, 2, 7, 500}) {
        VskWayPointList list;
        for (int i = 0; i < n; ++i) {
            VskWayPoint wp = makeWp("P" + std::to_string(i), (rng() % 2001) / 1000.0 - 1, (rng() % 2001) / 1000.0 - 1);
            wp.index = i;
            list.wps_.push_back(wp);
        }
        list.sortByDistance(0.2, -0.3);
        ASSERT_EQ(list.size(), static_cast<size_t>(n));
        std::vector<bool> seen(static_cast<size_t>(n), false);
        for (size_t i = 0; i < list.size(); ++i) {
            // Name and index were set as a pair, so a sort that moved some fields without the
            // others would show here.
            ASSERT_EQ(list[i].name, "P" + std::to_string(list[i].index));
            // No index seen twice, together with the unchanged size, means that no point was lost
            // or doubled.
            EXPECT_FALSE(seen[static_cast<size_t>(list[i].index)]);
            seen[static_cast<size_t>(list[i].index)] = true;
            if (i > 0) {
                // Equal distances are allowed, as the order of ties is left open.
                EXPECT_LE(list[i - 1].calcDist(0.2, -0.3), list[i].calcDist(0.2, -0.3)) << n << " " << i;
            }
        }
    }
}

}  // namespace
