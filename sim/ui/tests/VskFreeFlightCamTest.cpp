#include "cameras/VskFreeFlightCam.h"

#include <gtest/gtest.h>

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/glm.hpp>
#include <glm/gtx/spline.hpp>

#include <cmath>
#include <limits>
#include <string>

#include "Amx.h"
#include "FakeShapedTerrain.h"
#include "FakeSimulation.h"
#include "TzxGeo.h"
#include "TzxTools.h"

namespace {

// Placed as the flight module places it: position, attitude, at rest.
void place(VskFreeFlightCam& cam, double lat, double lon, double alt, double heading) {
    cam.lat_ = lat;
    cam.lon_ = lon;
    cam.alt_ = alt;
    cam.heading_ = heading;
    cam.stop();
    cam.updateEarthToLocal();
    cam.updateLocalToBody();
}

int count(std::string const& text, std::string const& word) {
    int n = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

glm::dvec3 g(AmxPoint3d const& p) { return {p.x, p.y, p.z}; }
glm::dvec3 g(AmxVector3d const& v) { return {v.x, v.y, v.z}; }

class VskFreeFlightCamTest : public ::testing::Test {
protected:
    void SetUp() override { place(cam_, 45.0, 10.0, 1000.0, 0.0); }

    vttest::FakeSimulation sim_;
    VskFreeFlightCam cam_;
};

TEST_F(VskFreeFlightCamTest, LeftDragTurnsBanksAndPitches) {
    struct Case {
        double dx;  // fraction of the width right of the press
        double rate, roll;
    };
    for (Case c : {Case{0.1, 18.0, 18.0}, Case{-0.1, -18.0, -18.0}, Case{100.0 / 180.0, 100.0, 60.0},
                   Case{-0.5, -90.0, -60.0}}) {
        place(cam_, 45.0, 10.0, 1000.0, 30.0);
        cam_.pitch_ = 0.0;
        cam_.mousePress(1, 0.5, 0.5);
        cam_.mouseMove(0.5 + c.dx, 0.5);
        EXPECT_NEAR(cam_.turn_rate_, c.rate, 1e-9) << c.dx;
        cam_.update(1.0);
        EXPECT_NEAR(cam_.heading_, 30.0 + c.rate, 1e-9) << c.dx;
        EXPECT_NEAR(cam_.roll_, c.roll, 1e-9) << c.dx;
        cam_.mouseRelease();
        EXPECT_EQ(cam_.turn_rate_, 0.0);
    }
    // Down the window raises the nose, from the last position on.
    cam_.mousePress(1, 0.5, 0.5);
    cam_.mouseMove(0.5, 0.6);
    cam_.mouseMove(0.5, 0.7);
    EXPECT_NEAR(cam_.pitch_, 36.0, 1e-9);
    cam_.mouseRelease();
    EXPECT_NEAR(cam_.pitch_, 36.0, 1e-9);
}

TEST_F(VskFreeFlightCamTest, RightDragSetsTheSpeed) {
    cam_.mousePress(4, 0.5, 0.8);
    cam_.mouseMove(0.5, 0.3);
    EXPECT_NEAR(cam_.speed_setting_, 0.5, 1e-12);
    // Level and north at 1000 m: about 2823 m/s.
    double const lat = cam_.lat_;
    cam_.update(1.0);
    EXPECT_NEAR(cam_.speed_, 2823.5, 0.5);
    EXPECT_NEAR((cam_.lat_ - lat) * Amx::deg_to_rad * (Tzx::earth_radius + 1000.0), cam_.speed_, 1e-3);
    EXPECT_NEAR(cam_.lon_, 10.0, 1e-12);
    EXPECT_NEAR(cam_.alt_, 1000.0, 1e-9);
    // Below sea level the floor of 1000 m/s per unit setting; near the
    // ground too, where the altitude term is smaller.
    for (double alt : {-10.0, 0.0, 20.0}) {
        cam_.alt_ = alt;
        cam_.update(0.01);
        EXPECT_NEAR(cam_.speed_, 500.0, 1e-9) << alt;
    }
    // The setting stays within -1..1 however far the pointer goes.
    cam_.mouseMove(0.5, -3.0);
    EXPECT_EQ(cam_.speed_setting_, 1.0);
    cam_.mouseMove(0.5, 5.0);
    EXPECT_EQ(cam_.speed_setting_, -1.0);
    cam_.mouseRelease();
    EXPECT_EQ(cam_.speed_setting_, -1.0);
    cam_.stop();
    EXPECT_EQ(cam_.speed_setting_, 0.0);
}

TEST_F(VskFreeFlightCamTest, GroundBelowTheCamera) {
    cam_.update(0.1);
    EXPECT_EQ(cam_.ground_elevation_, 0.0);  // no terrain
    vttest::FakeShapedTerrain ground(45.0, 10.0, 640.0);
    ground.setExtent(5000.0);
    cam_.terrain_ = &ground;
    cam_.update(0.1);
    EXPECT_EQ(cam_.ground_elevation_, 640.0);
    cam_.lat_ = 46.0;  // beyond the terrain
    cam_.update(0.1);
    EXPECT_EQ(cam_.ground_elevation_, 0.0);
}

// From 45 N 10 E at 1000 m heading east to 45.1 N at 2000 m, arriving
// heading north 30 degrees down, in 20 s: a Hermite curve between the two
// earth-centred points.
TEST_F(VskFreeFlightCamTest, FlyToFollowsTheHermiteCurve) {
    place(cam_, 45.0, 10.0, 1000.0, 90.0);
    ASSERT_TRUE(cam_.flyTo(45.1, 10.0, 2000.0, 0.0, -30.0, 20.0));
    EXPECT_TRUE(cam_.animating_);
    EXPECT_NEAR(cam_.start_tangent_.length(), 8943.3, 0.1);
    EXPECT_NEAR(cam_.end_tangent_.length(), 8943.3, 0.1);
    glm::dvec3 const p0 = g(cam_.path_start_), p1 = g(cam_.path_end_);
    glm::dvec3 const t0 = g(cam_.start_tangent_), t1 = g(cam_.end_tangent_);

    // The first step stays where it is and looks east, level.
    cam_.followPath(0.25);
    EXPECT_NEAR(cam_.lat_, 45.0, 1e-9);
    EXPECT_NEAR(cam_.lon_, 10.0, 1e-9);
    EXPECT_NEAR(cam_.alt_, 1000.0, 1e-6);
    EXPECT_NEAR(cam_.heading_, 90.0, 1e-9);
    EXPECT_NEAR(cam_.pitch_, 0.0, 1e-9);

    int steps = 1;
    while (cam_.animating_ && steps < 1000) {
        double const s = cam_.path_time_ / cam_.path_duration_;
        cam_.followPath(0.25);
        ++steps;
        glm::dvec3 const want = glm::hermite(p0, t0, p1, t1, std::min(s, 1.0));
        AmxPoint3d const at = TzxTools::geoToXYZ(cam_.lat_, cam_.lon_, cam_.alt_);
        EXPECT_LT(glm::length(g(at) - want), 1e-6) << s;
        EXPECT_LE(cam_.pitch_, 0.0);
    }
    // Every quarter second of 20 s, then the step that lands.
    EXPECT_EQ(steps, 81);
    EXPECT_NEAR(cam_.lat_, 45.1, 1e-9);
    EXPECT_NEAR(cam_.lon_, 10.0, 1e-9);
    EXPECT_NEAR(cam_.alt_, 2000.0, 1e-6);
    EXPECT_NEAR(cam_.heading_, 0.0, 1e-9);
    EXPECT_NEAR(cam_.pitch_, -30.0, 1e-9);
    // Free again: the speed setting was not touched.
    cam_.update(1.0);
    EXPECT_NEAR(cam_.lat_, 45.1, 1e-9);

    // A step longer than the rest of the path lands on its end too.
    place(cam_, 45.0, 10.0, 1000.0, 90.0);
    ASSERT_TRUE(cam_.flyTo(45.1, 10.0, 2000.0, 0.0, 10.0, 20.0));
    cam_.update(15.0);
    cam_.update(15.0);
    EXPECT_TRUE(cam_.animating_);
    cam_.update(15.0);
    EXPECT_FALSE(cam_.animating_);
    EXPECT_NEAR(cam_.alt_, 2000.0, 1e-6);
    EXPECT_EQ(cam_.pitch_, 0.0);  // asked to look up: level
}

TEST_F(VskFreeFlightCamTest, TargetUnderTheGroundLeavesStraight) {
    vttest::FakeShapedTerrain ground(45.0, 10.0, 3000.0);
    cam_.terrain_ = &ground;
    ASSERT_TRUE(cam_.flyTo(45.1, 10.0, 2000.0, 0.0, -30.0, 20.0));
    double const full = cam_.end_tangent_.length();
    double const left = cam_.start_tangent_.length();
    EXPECT_LE(left, 1.0);
    EXPECT_GT(left, 0.5);
    int const halvings = static_cast<int>(std::lround(std::log2(full / left)));
    EXPECT_EQ(count(sim_.logText(), "elev = "), halvings);
    EXPECT_EQ(count(sim_.logText(), "P0 = ["), 1);
    // Above the ground the full length.
    ASSERT_TRUE(cam_.flyTo(45.1, 10.0, 3500.0, 0.0, -30.0, 20.0));
    EXPECT_NEAR(cam_.start_tangent_.length(), cam_.end_tangent_.length(), 1e-6);
}

TEST_F(VskFreeFlightCamTest, FlyToRefusesATimeThatIsNotPositive) {
    ASSERT_TRUE(cam_.flyTo(45.1, 10.0, 2000.0, 0.0, -30.0, 20.0));
    cam_.followPath(1.0);
    AmxPoint3d const end = cam_.path_end_;
    for (double seconds : {0.0, -5.0, std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity()}) {
        sim_.clearLog();
        EXPECT_FALSE(cam_.flyTo(46.0, 11.0, 500.0, 0.0, 0.0, seconds)) << seconds;
        EXPECT_NE(sim_.logText().find("refused"), std::string::npos) << seconds;
        EXPECT_EQ(cam_.path_end_.x, end.x);
        EXPECT_EQ(cam_.path_duration_, 20.0);
        EXPECT_TRUE(cam_.animating_);
    }
    // The path it had goes on.
    cam_.update(1.0);
    EXPECT_TRUE(std::isfinite(cam_.lat_));
}

TEST_F(VskFreeFlightCamTest, TaskTourVisitsTheTaskPointsInTurn) {
    cam_.flyToNextWaypoint();  // empty task
    EXPECT_FALSE(cam_.animating_);

    for (double lat : {45.0, 45.2, 45.4}) {
        VskTaskPoint tp;
        tp.latitude = lat;
        tp.longitude = 10.0;
        tp.angle1 = lat == 45.4 ? 90.0 : 0.0;
        cam_.task_.tps_.push_back(tp);
    }
    struct Case {
        int index;     // before
        bool terrain;  // a plain at 400 m
        double tp_lat;
        int next;
    };
    vttest::FakeShapedTerrain ground(45.2, 10.0, 400.0);
    for (Case c : {Case{2, false, 45.4, 0}, Case{0, true, 45.0, 1}, Case{5, false, 45.4, 0}, Case{-1, true, 45.4, 0}}) {
        cam_.terrain_ = c.terrain ? &ground : nullptr;
        cam_.task_.curr_tp_ = c.index;
        cam_.flyToNextWaypoint();
        EXPECT_TRUE(cam_.animating_);
        EXPECT_EQ(cam_.path_duration_, 20.0);
        EXPECT_EQ(cam_.task_.curr_tp_, c.next) << c.index;
        // 2000 m back from the task point against its zone direction,
        // 1000 m above the ground (or 1000 m without terrain), arriving
        // along the zone direction 30 degrees down.
        VskTaskPoint const& tp = cam_.task_.tps_[c.next == 0 ? 2 : c.next - 1];
        ASSERT_EQ(tp.latitude, c.tp_lat);
        AmxPoint3d const& e = cam_.path_end_;
        double const r = std::sqrt(e.x * e.x + e.y * e.y + e.z * e.z);
        EXPECT_NEAR(r - Tzx::earth_radius, c.terrain ? 1400.0 : 1000.0, 1e-6) << c.index;
        double const lat = 90.0 - std::acos(e.z / r) * Amx::rad_to_deg, lon = std::atan2(e.y, e.x) * Amx::rad_to_deg;
        double const back = tp.angle1 + 180.0;
        EXPECT_NEAR((lat - tp.latitude) * 60.0 * 1852.0, 2000.0 * std::cos(back * Amx::deg_to_rad), 0.5) << c.index;
        EXPECT_NEAR((lon - tp.longitude) * 60.0 * 1852.0 * std::cos(lat * Amx::deg_to_rad),
                    2000.0 * std::sin(back * Amx::deg_to_rad), 0.5)
            << c.index;
        // Arrival: the end tangent 30 degrees down, along angle1.
        AmxVector3d const up(e.x / r, e.y / r, e.z / r);
        AmxVector3d t = cam_.end_tangent_;
        t.normalize();
        EXPECT_NEAR(t.dot(up), -0.5, 1e-9);
    }
}

}  // namespace
