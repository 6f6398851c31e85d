// The geographic tools against worked values and against GeographicLib's
// command-line tools on the same spheres (skipped where they are missing).

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Amx.h"
#include "AmxGeo.h"
#include "TestSupport.h"
#include "TzxGeo.h"
#include "TzxTools.h"

namespace {

// Runs a tool over input lines and returns its output lines; empty when the
// tool is not installed or fails.
std::vector<std::string> runTool(std::string const& command, std::string const& input) {
    vttest::TempDir dir;
    std::string const in = dir.write("in.txt", input);
    FILE* p = popen((command + " < " + in + " 2>/dev/null").c_str(), "r");
    std::vector<std::string> lines;
    if (!p) return lines;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) lines.emplace_back(buf);
    if (pclose(p) != 0) lines.clear();
    return lines;
}

bool haveTool(char const* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

std::string fmt(double v) {
    char b[64];
    std::snprintf(b, sizeof b, "%.15g", v);
    return b;
}

TEST(TzxTools, WorkedValues) {
    AmxPoint3d p = TzxTools::geoToXYZ(0, 0, 0);
    EXPECT_DOUBLE_EQ(p.x, 6378000.0);
    EXPECT_NEAR(p.y, 0.0, 1e-9);
    p = TzxTools::geoToXYZ(90, 33, 0);
    EXPECT_NEAR(p.x, 0.0, 1e-6);
    EXPECT_NEAR(p.z, 6378000.0, 1e-6);
    p = TzxTools::geoToXYZ(0, 90, 1000);
    EXPECT_NEAR(p.x, 0.0, 1e-6);
    EXPECT_NEAR(p.y, 6379000.0, 1e-6);

    AmxTransform3f e;
    TzxTools::calcEarthToLocal(0, 0, e);
    float const want[3][3] = {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}};  // north, east, down
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(e.m_[c * 4 + r], want[r][c], 1e-7) << r << "," << c;
    EXPECT_EQ(e.m_[15], 1.0f);
    EXPECT_EQ(e.flags_, AmxTransform3f::ROTATION);

    double course = -1, dist = -1;
    TzxTools::courseAndDistance(0, 0, 0, Amx::deg_to_rad, course, dist);
    EXPECT_NEAR(course, 1.5 * Amx::pi, 1e-12);
    EXPECT_NEAR(dist, 111120.0, 1e-6);
    TzxTools::courseAndDistance(0.5, 0.2, 0.5, 0.2, course, dist);
    EXPECT_EQ(course, 0.0);
    EXPECT_EQ(dist, 0.0);
}

struct Leg {
    double lat, lon, azi, dist;
};

std::vector<Leg> legs() {
    std::vector<Leg> v;
    double const starts[][2] = {{44.2, 5.9}, {-33.4, -70.6}, {0.0, 0.0}, {71.0, 179.9}, {-80.5, 20.0}};
    for (auto const& s : starts)
        for (double d : {10.0, 100.0, 1e3, 1e4, 1e5, 1e6})
            for (double azi : {0.0, 37.0, 90.0, 180.0, -110.0, -45.0}) v.push_back({s[0], s[1], azi, d});
    return v;
}

TEST(TzxTools, CourseAndDistanceAgreeWithGeodSolve) {
    if (!haveTool("GeodSolve")) GTEST_SKIP() << "GeodSolve not installed";
    // The navigation sphere, flattening 0: end points of direct problems.
    std::string const sphere = "-e " + fmt(Amx::meters_per_radian) + " 0";
    std::vector<Leg> const all = legs();
    std::ostringstream in;
    for (Leg const& l : all) in << fmt(l.lat) << " " << fmt(l.lon) << " " << l.azi << " " << fmt(l.dist) << "\n";
    std::vector<std::string> const out = runTool("GeodSolve " + sphere + " -p 15 -f", in.str());
    ASSERT_EQ(out.size(), all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        double lat1, lon1, azi1, lat2, lon2, azi2, s12;
        ASSERT_EQ(std::sscanf(out[i].c_str(), "%lf %lf %lf %lf %lf %lf %lf", &lat1, &lon1, &azi1, &lat2, &lon2,
                              &azi2, &s12),
                  7)
            << out[i];
        double course, dist;
        TzxTools::courseAndDistance(lat1 * Amx::deg_to_rad, lon1 * Amx::deg_to_rad, lat2 * Amx::deg_to_rad,
                                    lon2 * Amx::deg_to_rad, course, dist);
        Leg const& l = all[i];
        EXPECT_NEAR(dist, l.dist, 1e-6 * l.dist) << l.lat << " " << l.lon << " " << l.azi << " " << l.dist;
        // Our course runs the other way round: 2π minus the azimuth.
        double const azi = std::fmod(2 * Amx::pi - course, 2 * Amx::pi);
        double diff = std::remainder(azi - l.azi * Amx::deg_to_rad, 2 * Amx::pi);
        EXPECT_NEAR(diff, 0.0, 1e-6 * 2 * Amx::pi) << l.lat << " " << l.lon << " " << l.azi << " " << l.dist;
    }
}

TEST(TzxTools, GreatCircleDistance) {
    EXPECT_EQ(TzxTools::calcGCDistance(44.2, 5.9, 44.2, 5.9), 0.0);
    // Rounding can put the cosine a hair above 1 for near points.
    EXPECT_EQ(TzxTools::calcGCDistance(89.9999999, 10.0, 89.9999999, 10.0), 0.0);
    EXPECT_NEAR(TzxTools::calcGCDistance(45.0, 6.0, 46.0, 6.0), 111195.0, 1e-6);
    EXPECT_NEAR(TzxTools::calcGCDistance(0.0, 0.0, 0.0, -1.0), 111195.0, 1e-6);
    // Antipodes: the cosine at -1, where acos is coarse.
    EXPECT_NEAR(TzxTools::calcGCDistance(10.0, 20.0, -10.0, -160.0), 180.0 * 111195.0, 1.0);
}

TEST(TzxTools, GreatCircleDistanceAgreesWithGeodSolve) {
    if (!haveTool("GeodSolve")) GTEST_SKIP() << "GeodSolve not installed";
    // 111195 m a degree is the sphere of 6371 km.
    std::vector<std::array<double, 4>> pairs;
    for (auto const& s : {std::array<double, 2>{44.2, 5.9}, {-33.4, -70.6}, {0.0, 179.5}, {66.0, -20.0}})
        for (double d : {0.001, 0.05, 0.5, 1.5, 4.4})
            for (double dir : {0.0, 1.0, 2.5}) {
                double const lat2 = std::clamp(s[0] + d * std::cos(dir), -89.0, 89.0);
                pairs.push_back({s[0], s[1], lat2, s[1] + d * std::sin(dir)});
            }
    std::ostringstream in;
    for (auto const& p : pairs) in << fmt(p[0]) << " " << fmt(p[1]) << " " << fmt(p[2]) << " " << fmt(p[3]) << "\n";
    std::vector<std::string> const out = runTool("GeodSolve -e 6371000 0 -i -p 9", in.str());
    ASSERT_EQ(out.size(), pairs.size());
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        double azi1, azi2, s12;
        ASSERT_EQ(std::sscanf(out[i].c_str(), "%lf %lf %lf", &azi1, &azi2, &s12), 3) << out[i];
        ASSERT_LE(s12, 500000.0);
        auto const& p = pairs[i];
        EXPECT_NEAR(TzxTools::calcGCDistance(p[0], p[1], p[2], p[3]), s12, 1.0) << out[i];
    }
}

TEST(TzxTools, EarthCentredAndLocalAgreeWithCartConvert) {
    if (!haveTool("CartConvert")) GTEST_SKIP() << "CartConvert not installed";
    std::string const sphere = "-e " + fmt(Tzx::earth_radius) + " 0";
    struct Point {
        double lat, lon, alt;
    };
    std::vector<Point> const pts = {{44.2, 5.9, 0},   {44.3, 6.1, 1500}, {-33.4, -70.6, 520},
                                    {0, 0, 0},        {89.9, 45, 10},    {-12.5, 179.99, 3000}};
    std::ostringstream in;
    for (Point const& p : pts) in << fmt(p.lat) << " " << fmt(p.lon) << " " << fmt(p.alt) << "\n";
    std::vector<std::string> const ecef = runTool("CartConvert " + sphere + " -p 9", in.str());
    ASSERT_EQ(ecef.size(), pts.size());
    for (std::size_t i = 0; i < pts.size(); ++i) {
        double x, y, z;
        ASSERT_EQ(std::sscanf(ecef[i].c_str(), "%lf %lf %lf", &x, &y, &z), 3);
        AmxPoint3d const p = TzxTools::geoToXYZ(pts[i].lat, pts[i].lon, pts[i].alt);
        EXPECT_NEAR(p.x, x, 1e-6);
        EXPECT_NEAR(p.y, y, 1e-6);
        EXPECT_NEAR(p.z, z, 1e-6);
    }

    // Local frame at a point: CartConvert gives east, north, up; ours rows
    // north, east, down, applied to the earth-centred offset.
    for (Point const& o : {Point{44.2, 5.9, 0}, Point{-33.4, -70.6, 0}, Point{70.0, -150.0, 0}}) {
        std::ostringstream near;
        std::vector<Point> others;
        for (double d : {0.0001, 0.01, 0.3})
            for (auto [dl, dn] : {std::pair{1.0, 0.0}, {0.0, 1.0}, {-0.7, 0.4}}) {
                others.push_back({o.lat + d * dl, o.lon + d * dn, 800.0 * d});
                near << fmt(others.back().lat) << " " << fmt(others.back().lon) << " " << fmt(others.back().alt) << "\n";
            }
        std::vector<std::string> const local = runTool(
            "CartConvert " + sphere + " -p 9 -l " + fmt(o.lat) + " " + fmt(o.lon) + " " + fmt(o.alt), near.str());
        ASSERT_EQ(local.size(), others.size());
        AmxTransform3f e;
        TzxTools::calcEarthToLocal(o.lat, o.lon, e);
        AmxPoint3d const p0 = TzxTools::geoToXYZ(o.lat, o.lon, o.alt);
        for (std::size_t i = 0; i < others.size(); ++i) {
            double east, north, up;
            ASSERT_EQ(std::sscanf(local[i].c_str(), "%lf %lf %lf", &east, &north, &up), 3);
            AmxPoint3d const p = TzxTools::geoToXYZ(others[i].lat, others[i].lon, others[i].alt);
            double const d[3] = {p.x - p0.x, p.y - p0.y, p.z - p0.z};
            double ned[3];
            for (int r = 0; r < 3; ++r) ned[r] = e.m_[r] * d[0] + e.m_[4 + r] * d[1] + e.m_[8 + r] * d[2];
            double const len = std::sqrt(east * east + north * north + up * up);
            // The rotation is single precision: 1e-6 of the offset.
            EXPECT_NEAR(ned[0], north, 1e-6 * len);
            EXPECT_NEAR(ned[1], east, 1e-6 * len);
            EXPECT_NEAR(ned[2], -up, 1e-6 * len);
        }
    }
}

}  // namespace
