#include "cameras/VskChaseCam.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Amx.h"
#include "FakeSimulation.h"
#include "TzxGeo.h"
#include "TzxTools.h"
#include "VskAircraftState.h"
#include "VskSimClock.h"

namespace {

constexpr double step = 0.02;

// An aircraft placed at a point with an attitude (degrees).
VskAircraftState aircraftAt(double lat, double lon, double alt, double heading = 0.0, double pitch = 0.0,
                            double roll = 0.0) {
    VskAircraftState s;
    s.initialize();
    s.setPosition(lat, lon, alt);
    s.setRotations(heading * Amx::deg_to_rad, pitch * Amx::deg_to_rad, roll * Amx::deg_to_rad);
    return s;
}

// Latitude difference of a distance along a meridian.
double northDegrees(double metres) { return metres * Tzx::meters_to_deg; }

double distance(AmxVector3d const& a, AmxPoint3d const& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

class VskChaseCamTest : public ::testing::Test {
protected:
    vttest::FakeSimulation sim_;
    VskChaseCam cam_;
};

TEST_F(VskChaseCamTest, WithTwoFramesOrFewerShowsTheOldest) {
    VskAircraftState const now = aircraftAt(47.1, 8.0, 900.0);
    cam_.updatePos(step, 47.0, 8.0, 1000.0, 5.0, 2.0, 90.0);
    cam_.update(0.0, now);
    EXPECT_EQ(cam_.lat_, 47.0);
    EXPECT_EQ(cam_.alt_, 1000.0);
    EXPECT_EQ(cam_.heading_, 90.0);
    cam_.updatePos(step, 47.01, 8.0, 1010.0, 6.0, 3.0, 91.0);
    cam_.update(0.0, now);
    EXPECT_EQ(cam_.lat_, 47.0);
    EXPECT_EQ(cam_.roll_, 5.0);
    EXPECT_EQ(cam_.key_frames_.size(), 2u);
}

// With nothing recorded the list is never read: a camera never placed
// takes the aircraft as it is, a placed one keeps its eye (after a reset,
// or when the chase view is entered while paused).
TEST_F(VskChaseCamTest, WithoutFramesTheEyeStays) {
    VskAircraftState const now = aircraftAt(46.5, 7.5, 1500.0, 200.0, 5.0, -20.0);
    cam_.update(0.0, now);
    EXPECT_EQ(cam_.lat_, 46.5);
    EXPECT_EQ(cam_.lon_, 7.5);
    EXPECT_EQ(cam_.alt_, 1500.0);
    EXPECT_NEAR(cam_.heading_, 200.0, 1e-4);
    EXPECT_NEAR(cam_.pitch_, 5.0, 1e-4);
    EXPECT_NEAR(cam_.roll_, -20.0, 1e-4);
    EXPECT_GE(cam_.distance_, VskChaseCam::min_distance);

    cam_.updatePos(step, 47.0, 8.0, 1000.0, 10.0, 2.0, 90.0);
    cam_.update(0.0, now);
    ASSERT_EQ(cam_.lat_, 47.0);
    cam_.reset();
    for (int frame = 0; frame < 3; ++frame) {
        cam_.update(0.0, aircraftAt(47.5, 8.5, 2000.0, 10.0));
        EXPECT_EQ(cam_.lat_, 47.0);
        EXPECT_EQ(cam_.lon_, 8.0);
        EXPECT_EQ(cam_.alt_, 1000.0);
        EXPECT_EQ(cam_.heading_, 90.0);
        EXPECT_EQ(cam_.roll_, 10.0);
        EXPECT_TRUE(cam_.key_frames_.empty());
    }
    // The pan still turns the kept eye.
    cam_.setPanning(60.0, 0.0);
    cam_.update(0.0, now);
    EXPECT_EQ(cam_.lat_, 47.0);
    EXPECT_LT(cam_.local_to_body_(1, 3), -1.0);
}

// Recorded every physics step and pruned every frame, the history holds
// about 50 x lag / time scale frames, whatever the frame length.
TEST_F(VskChaseCamTest, HistoryLengthFollowsTheTimeScale) {
    struct Case {
        double scale;
        double frame;  // real seconds per drawn frame
    };
    for (Case c : {Case{0.5, 1.0 / 60}, Case{1.0, 1.0 / 60}, Case{4.0, 0.05}, Case{64.0, 1.0 / 60}, Case{64.0, 1.0}}) {
        Vsk::time_scale = c.scale;
        cam_.reset();
        double rest = 0.0;
        std::size_t most = 0;
        for (int f = 0; f < 600; ++f) {
            rest += c.frame * c.scale;
            for (; rest >= step; rest -= step) cam_.updatePos(step, 47.0, 8.0, 1000.0, 0.0, 0.0, 0.0);
            cam_.update(0.0, aircraftAt(47.1, 8.0, 1000.0));
            most = std::max(most, cam_.key_frames_.size());
        }
        double const expected = 50.0 * cam_.lag_ / c.scale;
        EXPECT_GE(double(most), std::floor(expected)) << c.scale << " " << c.frame;
        EXPECT_LE(double(most), std::max(expected + 2.0, 2.0)) << c.scale << " " << c.frame;
    }
}

// Frames every 0.02 s along a meridian; the view shows the point lag_
// seconds back, between the two frames around it in proportion.
TEST_F(VskChaseCamTest, ShowsThePathOneSecondBack) {
    struct Case {
        double scale;
        double lag;
        int frames;
    };
    Case const cases[] = {{1.0, 1.0, 100}, {1.0, 0.99, 100}, {2.0, 1.0, 100}, {1.0, 0.985, 60}, {4.0, 1.0, 20}};
    for (Case const& c : cases) {
        Vsk::time_scale = c.scale;
        cam_.reset();
        cam_.lag_ = c.lag;
        // 30 m/s north, climbing 1 m/s, heading 10 degrees turning 2 degrees a second.
        for (int i = 1; i <= c.frames; ++i) {
            double const t = i * step;
            cam_.updatePos(step, 47.0 + northDegrees(30.0 * t), 8.0, 1000.0 + t, 0.0, 0.0, 10.0 + 2.0 * t);
        }
        double const shown = c.frames * step - c.lag / c.scale;
        double const t = std::max(shown, step);  // never before the first frame
        cam_.update(0.0, aircraftAt(47.0 + northDegrees(30.0 * c.frames * step), 8.0, 1000.0));
        EXPECT_NEAR(cam_.lat_, 47.0 + northDegrees(30.0 * t), 1e-9) << c.scale << " " << c.lag;
        EXPECT_NEAR(cam_.alt_, 1000.0 + t, 1e-9) << c.scale << " " << c.lag;
        EXPECT_NEAR(cam_.heading_, 10.0 + 2.0 * t, 1e-4) << c.scale << " " << c.lag;
        // Frames older than the two around the shown time are gone.
        EXPECT_LE(cam_.key_frames_.front().time, std::max(t, step) + 1e-9);
        EXPECT_GT(cam_.key_frames_[1].time, shown - 1e-9);
    }
}

TEST_F(VskChaseCamTest, HeadingAcrossNorthTurnsTheShortWay) {
    cam_.lag_ = 1.0 - 0.5 * step;  // halfway between frames 50 and 51
    for (int i = 1; i <= 100; ++i) {
        double const heading = i <= 50 ? 359.0 : 1.0;
        double const roll = i <= 50 ? 179.0 : -179.0;  // inverted, rolling through
        cam_.updatePos(step, 47.0, 8.0, 1000.0, roll, 0.0, heading);
    }
    cam_.update(0.0, aircraftAt(47.0, 8.0, 1000.0));
    EXPECT_NEAR(std::remainder(cam_.heading_, 360.0), 0.0, 1e-4);
    EXPECT_NEAR(std::abs(std::remainder(cam_.roll_, 360.0)), 180.0, 1e-4);
}

TEST_F(VskChaseCamTest, ResetForgetsTheHistory) {
    for (int i = 0; i < 10; ++i) cam_.updatePos(step, 47.0, 8.0, 1000.0, 0.0, 0.0, 0.0);
    cam_.lag_ = 3.0;
    cam_.reset();
    EXPECT_TRUE(cam_.key_frames_.empty());
    EXPECT_EQ(cam_.time_, 0.0);
    EXPECT_EQ(cam_.lag_, 1.0);
    cam_.updatePos(step, 47.0, 8.0, 1000.0, 0.0, 0.0, 0.0);
    EXPECT_EQ(cam_.key_frames_.back().time, step);
}

TEST_F(VskChaseCamTest, KeepsTheEyeAwayFromTheAircraft) {
    // The lagged point 3 m behind the aircraft, distance 2: 5 m in all, too close.
    cam_.distance_ = 2.0;
    cam_.updatePos(step, 47.0, 8.0, 1000.0, 0.0, 0.0, 0.0);
    cam_.update(0.0, aircraftAt(47.0 + northDegrees(3.0), 8.0, 1000.0));
    // (3 m of latitude are a little more 1 km up.)
    EXPECT_NEAR(cam_.distance_, 4.0, 1e-3);
    EXPECT_EQ(cam_.dist_matrix_.transform(AmxPoint3d(0.0, 0.0, 0.0)).x, cam_.distance_);
    // It does not shrink back when the aircraft draws away.
    double const kept = cam_.distance_;
    cam_.update(0.0, aircraftAt(47.0 + northDegrees(50.0), 8.0, 1000.0));
    EXPECT_EQ(cam_.distance_, kept);
}

// The lagged attitude turns the view as the aircraft's own state turns its
// body: the same local-to-body rotation for the same angles.
TEST_F(VskChaseCamTest, AttitudeAsTheFlightModelHasIt) {
    struct Angles {
        double heading, pitch, roll;
    };
    for (Angles a :
         {Angles{0, 0, 0}, Angles{90, 0, 0}, Angles{30, 10, 0}, Angles{250, -20, 45}, Angles{135, 60, -120}}) {
        VskAircraftState const s = aircraftAt(47.0, 8.0, 1000.0, a.heading, a.pitch, a.roll);
        cam_.reset();
        cam_.updatePos(step, 47.0, 8.0, 1000.0, a.roll, a.pitch, a.heading);
        cam_.update(0.0, aircraftAt(47.0 + northDegrees(100.0), 8.0, 1000.0));
        AmxTransform3d const& m = cam_.local_to_body_;
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 3; ++col)
                EXPECT_NEAR(m(r, col), s.local_to_body_(r, col), 1e-6)
                    << a.heading << "/" << a.pitch << "/" << a.roll << " (" << r << "," << col << ")";
        // No pan: no offset.
        for (int r = 0; r < 3; ++r) EXPECT_EQ(m(r, 3), 0.0);
    }
}

TEST_F(VskChaseCamTest, PanMovesTheEyeSidewaysAndUp) {
    // Lagged point 10 m behind, distance 10: L = 20.
    cam_.updatePos(step, 47.0, 8.0, 1000.0, 0.0, 0.0, 0.0);
    cam_.setPanning(60.0, 90.0);
    cam_.update(0.0, aircraftAt(47.0 + northDegrees(10.0), 8.0, 1000.0));
    AmxTransform3d const& m = cam_.local_to_body_;
    EXPECT_NEAR(m(0, 3), 0.0, 1e-9);
    EXPECT_NEAR(m(1, 3), -10.0, 2e-3);  // -L sin(60/2); 1 km up a metre of latitude is a little longer
    EXPECT_NEAR(m(2, 3), 10.0, 2e-3);   // L sin(90/3)
    EXPECT_EQ(m.flags_, AmxTransform3d::ROTATION | AmxTransform3d::TRANSLATION);
    // The rotation itself is the attitude's.
    EXPECT_NEAR(m(0, 0), 1.0, 1e-12);
}

TEST_F(VskChaseCamTest, EarthToLocalAtTheLaggedPoint) {
    for (double lat : {0.0, 47.0, -33.9, 89.0}) {
        for (double lon : {0.0, 8.5, -120.0, 179.9}) {
            cam_.reset();
            cam_.updatePos(step, lat, lon, 1234.0, 0.0, 0.0, 0.0);
            cam_.update(0.0, aircraftAt(lat, lon, 1300.0));
            AmxPoint3d const p = TzxTools::geoToXYZ(lat, lon, 1234.0);
            EXPECT_NEAR(distance(cam_.ecef_pos_, p), 0.0, 1e-6) << lat << "/" << lon;
            // North, east and down: up is -z; the pole lies north.
            double const r = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
            AmxVector3d const up = cam_.earth_to_local_.transform(AmxVector3d(p.x / r, p.y / r, p.z / r));
            EXPECT_NEAR(up.z, -1.0, 1e-12) << lat << "/" << lon;
            AmxVector3d const axis = cam_.earth_to_local_.transform(AmxVector3d(0.0, 0.0, 1.0));
            EXPECT_NEAR(axis.x, std::cos(lat * Amx::deg_to_rad), 1e-12) << lat << "/" << lon;
            EXPECT_NEAR(axis.y, 0.0, 1e-12) << lat << "/" << lon;
            AmxVector3d const east = cam_.earth_to_local_.transform(
                AmxVector3d(-std::sin(lon * Amx::deg_to_rad), std::cos(lon * Amx::deg_to_rad), 0.0));
            EXPECT_NEAR(east.y, 1.0, 1e-12) << lat << "/" << lon;
            EXPECT_EQ(cam_.earth_to_local_.flags_, AmxTransform3d::ROTATION);
        }
    }
}

}  // namespace
