// The shared thermal grid on its own, over level ground of the test
// doubles: its size, how many thermals a cell holds, the floors of the
// draws, weather that can make none, expiry, the random age of a cell's
// first thermals and which cells are stocked.

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "FakeTerrain.h"
#include "TestSupport.h"
#include "TzxGeo.h"
#include "TzxTools.h"
#include "VskServer.h"
#include "VskServerAircraft.h"
#include "VskSrvThermalGrid.h"

namespace {

constexpr double lat0 = 45.0, lon0 = 6.0;

// Level ground at 500 m, players at fixed points, new thermals recorded.
struct Host : VskSrvThermalHost {
    bool findTerrainTriangle(double lat, double lon, TzxSearchTriangle& tri) override {
        return ground.findTriangle(lat, lon, tri);
    }
    VskServerAircraft* findClosestAircraft(double lat, double lon, double& dist) override {
        dist = std::numeric_limits<double>::max();
        for (auto const& p : players) dist = std::min(dist, TzxTools::calcGCDistance(lat, lon, p.first, p.second));
        return players.empty() ? nullptr : &someone;
    }
    void newThermal(VskSrvThermal* t) override { announced.emplace_back(t); }

    vttest::FakeTerrain ground{500.0};
    std::vector<std::pair<double, double>> players;
    VskServerAircraft someone{nullptr, nullptr, 0, 0};
    std::vector<KbxRef<VskSrvThermal>> announced;
};

// Degrees of latitude and longitude for a cell of h by w metres at lat0,
// a little over so that round-off does not cost a thermal.
double dlat(double h) { return (h + 0.01) * Tzx::meters_to_deg; }
// Widths are taken at the grid's middle latitude.
double dlon(double w, int rows = 1) {
    double const mid = lat0 + 0.5 * rows * dlat(w);
    return (w + 0.01) * Tzx::meters_to_deg / std::cos(mid * M_PI / 180.0);
}

// A grid of rows x cols cells of size_m a side at lat0/lon0.
void initGrid(VskSrvThermalGrid& g, Host& host, VskSrvThermalWeather const& w, double size_m, int rows = 1,
              int cols = 1) {
    g.initialize(&host, w, lat0, lon0, lat0 + rows * dlat(size_m), lon0 + cols * dlon(size_m, rows), rows, cols);
}

std::vector<KbxRef<VskSrvThermal>> all(VskSrvThermalGrid const& g) {
    std::vector<KbxRef<VskSrvThermal>> v;
    g.getAllThermals(v);
    return v;
}

TEST(VskSrvThermalGrid, CellsAndTheirNumberOfThermals) {
    struct Case {
        double w, h, dist;
        int want;
    } const cases[] = {
        {10000.0, 10000.0, 5000.0, 4},   // 2 x 2
        {19999.5, 19999.5, 5000.0, 15},  // 3.9999 squared, truncated
        {20000.0, 20000.0, 5000.0, 16},
        {4000.0, 4000.0, 5000.0, 0},     // the distance beyond the cell
        {10000.0, 10000.0, 0.0, 0},      // would divide by zero
        {10000.0, 10000.0, -5000.0, 0},
        {10000.0, 10000.0, std::nan(""), 0},
        {1e9, 1e9, 1e-3, std::numeric_limits<int>::max()},  // held within an int
    };
    for (auto const& c : cases)
        EXPECT_EQ(VskSrvThermalGrid::thermalsPerCell(c.w, c.h, c.dist), c.want) << c.w << " " << c.dist;

    struct Size {
        double ns_km, ew_km;
        int rows, cols;
    } const sizes[] = {{19.9, 19.9, 1, 1}, {40.0, 10.0, 3, 1}, {39.9, 20.1, 2, 2}, {225.0, 1.0, 12, 1}};
    for (auto const& s : sizes) {
        int rows = 0, cols = 0;
        double ns = 0.0, ew = 0.0;
        double const d_lat = s.ns_km * 1000.0 / 111195.0;
        // East-west along the middle latitude.
        double const mid = lat0 + 0.5 * d_lat;
        double const d_lon = s.ew_km * 1000.0 / (111195.0 * std::cos(mid * M_PI / 180.0));
        VskSrvThermalGrid::gridSize(lat0, lon0, lat0 + d_lat, lon0 + d_lon, rows, cols, ns, ew);
        EXPECT_EQ(rows, s.rows) << s.ns_km;
        EXPECT_EQ(cols, s.cols) << s.ew_km;
        EXPECT_NEAR(ns, s.ns_km * 1000.0, 1.0);
    }

    // Cells laid row by row from the origin.
    Host host;
    VskSrvThermalGrid g;
    initGrid(g, host, {}, 10000.0, 2, 3);
    ASSERT_EQ(g.areas_.size(), 6u);
    EXPECT_EQ(g.thermals_per_cell_, 4);
    VskSrvThermalArea const& a = *g.areas_[1 * 3 + 2];
    EXPECT_EQ(a.row_, 1);
    EXPECT_EQ(a.column_, 2);
    EXPECT_NEAR(a.corner_lat_, lat0 + dlat(10000.0), 1e-12);
    EXPECT_NEAR(a.corner_lon_, lon0 + 2.0 * dlon(10000.0, 2), 1e-12);
    EXPECT_FALSE(a.active_);
    EXPECT_TRUE(a.needs_fill_);
}

TEST(VskSrvThermalGrid, DrawsNeverFallBelowTheirFloors) {
    // Means just above the floors: about half the draws fall short.
    Host host;
    host.players = {{lat0 + 0.01, lon0 + 0.01}};
    VskSrvThermalWeather w;
    w.strength = 1.2;
    w.radius = 160.0;
    w.dist = 500.0;
    VskSrvThermalGrid g;
    initGrid(g, host, w, 5000.0);
    ASSERT_EQ(g.thermals_per_cell_, 100);
    srandom(11);
    g.update(43200.0);
    ASSERT_EQ(all(g).size(), 100u);
    int at_floor = 0;
    for (auto const& t : all(g)) {
        EXPECT_GE(t->radius, 150.0f);
        EXPECT_GE(t->strength, 1.0f);
        EXPECT_GE(t->strength2, 0.0f);
        EXPECT_LE(t->strength2, 1.2f);
        EXPECT_GE(t->duration, 600.0f);
        EXPECT_LE(t->duration, 1800.0f);
        EXPECT_FLOAT_EQ(t->base, 505.0f);
        EXPECT_FLOAT_EQ(t->height, 2100.0f - 505.0f);  // no tile term without a tile
        at_floor += t->radius == 150.0f || t->strength == 1.0f;
    }
    EXPECT_EQ(at_floor, 0);  // a redraw, not the floor, when a draw falls short
    EXPECT_EQ(host.announced.size(), 100u);

    // Means far below the floors: the draws give up and take the floor.
    w.strength = 0.01;
    w.radius = 1.0;
    VskSrvThermalGrid low;
    initGrid(low, host, w, 5000.0);
    low.update(43200.0);
    ASSERT_EQ(all(low).size(), 100u);
    for (auto const& t : all(low)) {
        EXPECT_EQ(t->radius, 150.0f);
        EXPECT_EQ(t->strength, 1.0f);
    }
}

TEST(VskSrvThermalGrid, WeatherThatCanMakeNoThermalsMakesNoneAndSaysSo) {
    vttest::TempDir tmp;
    struct Case {
        char const* what;
        double dist, radius, strength;
    } const cases[] = {
        {"no distance", 0.0, 500.0, 5.0},   {"negative distance", -100.0, 500.0, 5.0},
        {"no radius", 5000.0, 0.0, 5.0},    {"negative radius", 5000.0, -500.0, 5.0},
        {"no strength", 5000.0, 500.0, 0.0}, {"not a number", std::nan(""), 500.0, 5.0},
    };
    for (auto const& c : cases) {
        std::string const log = tmp.file(std::string(c.what) + ".log");
        ASSERT_TRUE(VskServer::startLog(log, Kbx::LOG_DEBUG));
        Host host;
        host.players = {{lat0 + 0.01, lon0 + 0.01}};
        VskSrvThermalWeather w;
        w.dist = c.dist;
        w.radius = c.radius;
        w.strength = c.strength;
        VskSrvThermalGrid g;
        initGrid(g, host, w, 10000.0);
        g.update(43200.0);
        g.update(43202.0);
        VskServer::stopLog();
        EXPECT_EQ(g.thermals_per_cell_, 0) << c.what;
        EXPECT_TRUE(all(g).empty()) << c.what;
        EXPECT_EQ(host.ground.triangle_queries_, 0) << c.what;
        EXPECT_NE(vttest::readFile(log).find("No shared thermals: thermal_dist = "), std::string::npos) << c.what;
    }
}

TEST(VskSrvThermalGrid, ThermalsDieAtTheirEndAndCellsRefillByTheirState) {
    Host host;
    host.players = {{lat0 + 0.01, lon0 + 0.01}};
    VskSrvThermalGrid g;
    initGrid(g, host, {}, 10000.0);
    ASSERT_EQ(g.thermals_per_cell_, 4);
    double const t0 = 43200.0;
    srandom(3);
    g.update(t0);
    auto first = all(g);
    ASSERT_EQ(first.size(), 4u);
    // The first thermals of a cell are met at any age.
    int aged = 0;
    for (auto const& t : first) {
        EXPECT_LE(t->start, static_cast<float>(t0));
        EXPECT_GT(t->end(), static_cast<float>(t0));
        aged += t->start < static_cast<float>(t0);
    }
    EXPECT_GE(aged, 3);
    EXPECT_FALSE(g.areas_[0]->needs_fill_);

    // At the very end of the first to die, it is gone and its replacement
    // starts now.
    VskSrvThermal const* oldest = first[0].get();
    for (auto const& t : first)
        if (t->end() < oldest->end()) oldest = t.get();
    double const end = static_cast<double>(oldest->end());
    g.update(end);
    auto second = all(g);
    ASSERT_EQ(second.size(), 4u);
    EXPECT_EQ(g.thermal_count_, 4);
    int fresh = 0;
    for (auto const& t : second) {
        EXPECT_NE(t.get(), oldest);
        if (t->start == static_cast<float>(end)) ++fresh;
    }
    EXPECT_EQ(fresh, 1);

    // The player leaves: nothing new, the thermals live out their time.
    host.players.clear();
    g.update(end + 1.0);
    EXPECT_EQ(all(g).size(), 4u);
    EXPECT_FALSE(g.areas_[0]->active_);
    g.update(t0 + 2000.0);  // past every lifetime
    EXPECT_TRUE(all(g).empty());
    EXPECT_TRUE(g.areas_[0]->needs_fill_);
    EXPECT_EQ(g.thermal_count_, 0);

    // Emptied while nobody was near: the player's return finds them aged.
    host.players = {{lat0 + 0.01, lon0 + 0.01}};
    double const t1 = t0 + 2002.0;
    g.update(t1);
    auto third = all(g);
    ASSERT_EQ(third.size(), 4u);
    aged = 0;
    for (auto const& t : third) aged += t->start < static_cast<float>(t1);
    EXPECT_GE(aged, 3);
}

TEST(VskSrvThermalGrid, OnlyCellsNearAPlayerAreStocked) {
    Host host;
    VskSrvThermalWeather w;
    w.area = 10.0;     // km: a cell's centre must lie within it
    w.dist = 10000.0;  // one thermal a cell of 14 km
    VskSrvThermalGrid g;
    initGrid(g, host, w, 14000.0, 3, 3);
    ASSERT_EQ(g.thermals_per_cell_, 1);

    // Nobody: nothing is looked up or made.
    g.update(43200.0);
    EXPECT_TRUE(all(g).empty());
    EXPECT_EQ(host.ground.triangle_queries_, 0);

    // Near the centre of the south-west cell: its neighbours' centres lie
    // 14 km away.
    host.players = {{lat0 + 0.5 * dlat(14000.0), lon0 + 0.5 * dlon(14000.0, 3)}};
    g.update(43202.0);
    auto v = all(g);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_LT(v[0]->latitude, lat0 + dlat(14000.0));
    EXPECT_LT(v[0]->longitude, lon0 + dlon(14000.0, 3));
    for (std::size_t i = 0; i < g.areas_.size(); ++i) EXPECT_EQ(g.areas_[i]->active_, i == 0) << i;

    // A second player in the north-east corner cell.
    host.players.push_back({lat0 + 2.5 * dlat(14000.0), lon0 + 2.5 * dlon(14000.0, 3)});
    g.update(43204.0);
    EXPECT_EQ(all(g).size(), 2u);
    EXPECT_EQ(g.thermal_count_, 2);
    EXPECT_EQ(g.areas_[8]->thermals_.size(), 1u);
    // Every cell's thermals, cell by cell.
    EXPECT_EQ(all(g)[1].get(), g.areas_[8]->thermals_.front().get());
}

}  // namespace
