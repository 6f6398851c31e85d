// The steering geometry of the aircraft-bound views: fly-by placement,
// the spot camera's ground clearance, padlock directions and the cockpit
// head-look.

#include <gtest/gtest.h>

#include <cmath>

#include "Amx.h"
#include "AmxGeo.h"
#include "FakeTerrain.h"
#include "TzxGeo.h"
#include "TzxSearchTriangle.h"
#include "TzxTools.h"
#include "cameras/VskViewSteering.h"

namespace {

// Heading (deg, -180..180 from the aircraft's) and distance (m) of p seen
// from the aircraft.
void seenFrom(Vsk::FlybyStart const& a, Vsk::GeoPosition const& p, double& off, double& dist) {
    double c = 0.0;
    TzxTools::courseAndDistance(a.lat * Amx::deg_to_rad, a.lon * Amx::deg_to_rad, p.lat * Amx::deg_to_rad,
                                p.lon * Amx::deg_to_rad, c, dist);
    off = std::remainder(Amx::courseToHeading(c) - a.heading, 360.0);
}

Vsk::FlybyStart gliding() {
    Vsk::FlybyStart a;
    a.lat = 46.5, a.lon = 7.5, a.alt = 1200.0;
    a.heading = 350.0;  // across north: the offset wraps
    a.v_down = 1.0, a.airspeed = 25.0;
    return a;
}

TEST(VskViewSteeringTest, FlybyWaitsAheadOffTheStraightPath) {
    Vsk::FlybyStart const a = gliding();
    int left = 0, right = 0;
    for (unsigned seed = 1; seed <= 60; ++seed) {
        std::minstd_rand rng(seed);
        Vsk::GeoPosition const p = Vsk::placeFlyby(a, 100.0, nullptr, rng);
        double off = 0.0, dist = 0.0;
        seenFrom(a, p, off, dist);
        EXPECT_GE(std::fabs(off), 5.0 - 1e-3) << seed;
        EXPECT_LE(std::fabs(off), 15.0 + 1e-3) << seed;
        (off < 0 ? left : right)++;
        EXPECT_NEAR(dist, 100.0, 0.5);
        // 100 m at 1 m/s down and 25 m/s: 4 m lower, give or take 20 m.
        EXPECT_GE(p.alt, 1196.0 - 20.0 - 1e-9);
        EXPECT_LE(p.alt, 1196.0 + 20.0 + 1e-9);
    }
    EXPECT_GT(left, 10);
    EXPECT_GT(right, 10);

    // Turning, it waits on the heading itself.
    Vsk::FlybyStart turning = a;
    turning.yaw_rate = 0.1;
    std::minstd_rand rng(7);
    double off = 0.0, dist = 0.0;
    seenFrom(turning, Vsk::placeFlyby(turning, 100.0, nullptr, rng), off, dist);
    EXPECT_NEAR(off, 0.0, 1e-3);
}

TEST(VskViewSteeringTest, FlybyStaysAboveTheGroundWhereThereIsData) {
    Vsk::FlybyStart a = gliding();
    vttest::FakeTerrain high(1500.0);  // above the aircraft
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::minstd_rand rng(seed);
        EXPECT_DOUBLE_EQ(Vsk::placeFlyby(a, 100.0, &high, rng).alt, 1500.0 + 1.75);
    }

    // At rest there is no glide to extrapolate: the aircraft's height.
    a.airspeed = 0.0, a.v_down = 0.0;
    struct Nowhere : vttest::FakeTerrain {
        bool hasGround(double, double) const override { return false; }
    } nowhere;
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::minstd_rand rng(seed);
        Vsk::GeoPosition const p = Vsk::placeFlyby(a, 100.0, &nowhere, rng);
        ASSERT_TRUE(std::isfinite(p.alt));
        // No data: no floor near the largest double.
        EXPECT_NEAR(p.alt, 1200.0, 20.0 + 1e-9);
    }
}

TEST(VskViewSteeringTest, SpotCameraLiftedAboveTheGround) {
    vttest::FakeTerrain ground(100.0);
    TzxSearchTriangle tri;
    double const lat = 46.5, lon = 7.5;
    // 50 m back, looking 30 degrees up at the aircraft 10 m above the
    // ground: the camera would sit 15 m underground.
    double const vert = Vsk::spotClearedPan(lat, lon, 110.0, 90.0, 30.0, 50.0, ground, tri);
    double const s = 50.0 * std::cos(30.0 * Amx::deg_to_rad);
    // Along the new aim, at the old ground distance, 1 m above the ground.
    EXPECT_NEAR(110.0 - s * std::tan(vert * Amx::deg_to_rad), 101.0, 1e-6);
    EXPECT_LT(vert, 30.0);

    // Clear of the ground: untouched.
    EXPECT_EQ(Vsk::spotClearedPan(lat, lon, 500.0, 90.0, 30.0, 50.0, ground, tri), 30.0);
    EXPECT_EQ(Vsk::spotClearedPan(lat, lon, 110.0, 90.0, -10.0, 50.0, ground, tri), -10.0);
}

TEST(VskViewSteeringTest, PadlockDirectionsInBodyAxes) {
    // Level, heading east, at 46.5N 7.5E.
    double const lat = 46.5, lon = 7.5;
    AmxPoint3d const here = TzxTools::geoToXYZ(lat, lon, 1000.0);
    AmxTransform3f e;
    TzxTools::calcEarthToLocal(lat, lon, e);
    AmxTransform3d const E(e);
    AmxTransform3d L;  // local to body: a quarter turn about down
    L.setRow(0, AmxVector3d(0, 1, 0));
    L.setRow(1, AmxVector3d(-1, 0, 0));
    L.setRow(2, AmxVector3d(0, 0, 1));
    L.flags_ = AmxTransform3d::ROTATION;
    AmxVector3d const viewer(here.x, here.y, here.z);
    double const m = Tzx::meters_to_deg;
    struct Case {
        char const* where;
        AmxPoint3d target;
        double hor, vert;
    } const cases[] = {
        {"ahead (east)", TzxTools::geoToXYZ(lat, lon + 200 * m / std::cos(lat * Amx::deg_to_rad), 1000.0), 0, 0},
        {"to the left (north)", TzxTools::geoToXYZ(lat + 200 * m, lon, 1000.0), -90, 0},
        {"above", TzxTools::geoToXYZ(lat, lon, 1200.0), 0, 90},
    };
    for (Case const& c : cases) {
        double hor = 99, vert = 99;
        ASSERT_TRUE(Vsk::padlockBodyPan(E, L, viewer, AmxVector3d(c.target.x, c.target.y, c.target.z), hor, vert))
            << c.where;
        if (c.vert < 89) {  // straight up has no horizontal direction
            EXPECT_NEAR(hor, c.hor, 0.01) << c.where;
        }
        EXPECT_NEAR(vert, c.vert, 0.01) << c.where;
    }
    // A target on the viewer gives no direction: the pan stays.
    double hor = 12.0, vert = 34.0;
    EXPECT_FALSE(Vsk::padlockBodyPan(E, L, viewer, viewer + AmxVector3d(0.3, 0.3, 0.3), hor, vert));
    EXPECT_EQ(hor, 12.0);
    EXPECT_EQ(vert, 34.0);
    EXPECT_FALSE(Vsk::bearingTo({lat, lon, 1000.0}, {lat, lon, 1000.5}, hor, vert));
    EXPECT_EQ(hor, 12.0);

    ASSERT_TRUE(Vsk::bearingTo({lat, lon, 1000.0}, {lat - 300 * m, lon, 1300.0}, hor, vert));
    EXPECT_NEAR(hor, 180.0, 1e-6);
    EXPECT_NEAR(vert, 45.0, 0.1);  // distances on the navigation sphere
}

TEST(VskViewSteeringTest, SnapTargets) {
    struct Case {
        char const* name;
        Vsk::Snaps snaps;
        double hor_now, hor, vert;
    } const cases[] = {
        {"none", {}, 30.0, 0, 0},
        {"left", {true, false, false, false, false}, 0, -45, 0},
        {"left and right", {true, true, false, false, false}, 0, 45, 0},
        {"up", {false, false, true, false, false}, 0, 0, 60},
        {"up left", {true, false, true, false, false}, 0, -45, 60},
        {"up with both sides", {true, true, true, false, false}, 0, 45, 0},
        {"down left", {true, false, false, true, false}, 0, -90, 0},
        {"down right", {false, true, false, true, false}, 0, 90, 0},
        {"down, head straight", {false, false, false, true, false}, 0.0, 120, 30},
        {"down, head left", {false, false, false, true, false}, -0.1, -120, 30},
    };
    for (Case const& c : cases) {
        double hor = 0, vert = 0;
        Vsk::headLookTargets(c.snaps, c.hor_now, 45.0, 60.0, hor, vert);
        EXPECT_EQ(hor, c.hor) << c.name;
        EXPECT_EQ(vert, c.vert) << c.name;
    }
}

TEST(VskViewSteeringTest, HeadLookNeverOvershootsOnSlowFrames) {
    // One unheld snap at 60 fps moves a twelfth of the way, then goes back.
    Vsk::HeadLook head;
    Vsk::Snaps snaps;
    snaps.right = true;
    Vsk::stepHeadLook(head, snaps, 1.0 / 60.0);
    EXPECT_NEAR(head.hor, 45.0 * 5.0 / 60.0, 1e-12);
    EXPECT_FALSE(snaps.right);
    Vsk::stepHeadLook(head, snaps, 1.0 / 60.0);
    EXPECT_LT(head.hor, 45.0 * 5.0 / 60.0);

    // Held at 2 and 3 fps (0.5 s and 0.33 s frames), the view reaches the
    // snap and stays there.
    for (double dt : {0.5, 1.0 / 3.0}) {
        Vsk::HeadLook h;
        Vsk::Snaps held;
        held.left = held.up = held.hold = true;
        for (int i = 0; i < 20; ++i) {
            Vsk::stepHeadLook(h, held, dt);
            EXPECT_GE(h.hor, -45.0) << dt;
            EXPECT_LE(h.vert, 60.0) << dt;
        }
        EXPECT_NEAR(h.hor, -45.0, 1e-9) << dt;
        EXPECT_NEAR(h.vert, 60.0, 1e-9) << dt;
        EXPECT_TRUE(held.left);
    }
    // No real time (paused): nothing moves.
    EXPECT_EQ(Vsk::approachTarget(10.0, 50.0, 0.0), 10.0);
}

TEST(VskViewSteeringTest, HeadMotionFromAttitude) {
    double const d = Amx::deg_to_rad;
    struct Case {
        char const* name;
        double roll, pitch, q, r, hor, vert;
    } const cases[] = {
        {"level", 0, 0, 0, 0, 0, -10},
        {"bank 60", 60 * d, 0, 0, 0, 24, -10},
        {"bank 90: 36 clamped", 90 * d, 0, 0, 0, 30, -10},
        {"inverted 150", 150 * d, 0, 0, 0, 12, -10},
        {"bank 60, pitch 70: half", 60 * d, 70 * d, 0, 0, 12, -30},
        {"yaw rate", 0, 0, 0, 0.5, 10, -10},
        {"pull in a bank", -60 * d, 0, 1.0, 0, -24, 8},
    };
    for (Case const& c : cases) {
        double hor = 0, vert = 0;
        Vsk::headMotion(c.roll, c.pitch, c.q, c.r, hor, vert);
        EXPECT_NEAR(hor, c.hor, 1e-9) << c.name;
        EXPECT_NEAR(vert, c.vert, 1e-9) << c.name;
    }
}

}  // namespace
