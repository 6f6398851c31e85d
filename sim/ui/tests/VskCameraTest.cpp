/*
 * Drives a camera through mode, pan and zoom calls and reads back the angles, field of view,
 * distance and matrices that come out. The mode is set first in each test, because it picks the
 * pan limits, the starting distance and whether zoom steps the field of view or moves the eye. Pan
 * calls then end in pan_hor_, pan_vert_ and pan_matrix_, and distance changes in distance_ and
 * dist_matrix_. The cockpit limits are the options' defaults unless a test attaches its own
 * VskOptions.
 */
#include "cameras/VskCamera.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Amx.h"
#include "VskOptions.h"

namespace {

// Goes through setMode rather than writing the field, so the camera also gets the mode's distance:
// 0 in the cockpit, 10 outside.
VskCamera cameraOfMode(VskCamera::CameraMode mode) {
    VskCamera cam;
    cam.setMode(mode);
    return cam;
}

TEST(VskCamera, PanLimitsByMode) {
    struct Case {
        VskCamera::CameraMode mode;
        double hor, vert;            // asked for
        double want_hor, want_vert;  // after the limits
    };
    Case const cases[] = {
        // Cockpit: the options' defaults, 135 left and right, 80 down, 95 up.
        {VskCamera::CAM_INSIDE, 200.0, 0.0, 135.0, 0.0},
        {VskCamera::CAM_INSIDE, -200.0, 0.0, -135.0, 0.0},
        {VskCamera::CAM_INSIDE, 0.0, 120.0, 0.0, 95.0},
        {VskCamera::CAM_INSIDE, 0.0, -120.0, 0.0, -80.0},
        {VskCamera::CAM_INSIDE, 134.0, 94.0, 134.0, 94.0},
        // Outside views: the horizontal angle wraps once, the vertical stops at 90.
        {VskCamera::CAM_SPOT, 190.0, 0.0, -170.0, 0.0},
        {VskCamera::CAM_CHASE, -190.0, 0.0, 170.0, 0.0},
        {VskCamera::CAM_FIXED, 180.0, 90.0, 180.0, 90.0},
        {VskCamera::CAM_FLYBY, -180.0, -90.0, -180.0, -90.0},
        {VskCamera::CAM_OVERVIEW, 10.0, 100.0, 10.0, 90.0},
        {VskCamera::CAM_FREE_FLIGHT, 10.0, -100.0, 10.0, -90.0},
        {VskCamera::CAM_SPOT, 600.0, 0.0, 240.0, 0.0},  // once only
        // An angle that is no number is put straight.
        {VskCamera::CAM_SPOT, NAN, INFINITY, 0.0, 0.0},
        {VskCamera::CAM_INSIDE, -INFINITY, NAN, 0.0, 0.0},
    };
    for (Case const& c : cases) {
        VskCamera cam = cameraOfMode(c.mode);
        cam.setPanning(c.hor, c.vert);
        // Exact comparison works here: a limit is taken over as it stands, and a wrap such as 190
        // - 360 = -170 has no rounding. A NaN left in the angle would fail too, since NaN equals
        // nothing.
        EXPECT_EQ(cam.pan_hor_, c.want_hor) << "mode " << c.mode << " " << c.hor << "/" << c.vert;
        EXPECT_EQ(cam.pan_vert_, c.want_vert) << "mode " << c.mode << " " << c.hor << "/" << c.vert;
    }
}

TEST(VskCamera, PanStepsKeepTheLimits) {
    VskCamera cockpit = cameraOfMode(VskCamera::CAM_INSIDE);
    cockpit.panRight(200.0);
    EXPECT_EQ(cockpit.pan_hor_, 135.0);
    // The overshoot of the step before is not remembered: 135 - 35 gives 100, while a stored 200
    // would give 165 and stop at 135 again.
    cockpit.panLeft(35.0);
    EXPECT_EQ(cockpit.pan_hor_, 100.0);
    cockpit.panUp(100.0);
    EXPECT_EQ(cockpit.pan_vert_, 95.0);
    cockpit.panDown(200.0);
    EXPECT_EQ(cockpit.pan_vert_, -80.0);

    VskCamera spot = cameraOfMode(VskCamera::CAM_SPOT);
    spot.setPanHor(170.0);
    // Steps wrap like set angles: 170 + 20 = 190 becomes -170, and the step back to -190 becomes
    // 170.
    spot.panRight(20.0);
    EXPECT_EQ(spot.pan_hor_, -170.0);
    spot.panLeft(20.0);
    EXPECT_EQ(spot.pan_hor_, 170.0);
    spot.setPanVert(80.0);
    spot.panUp(20.0);
    EXPECT_EQ(spot.pan_vert_, 90.0);
}

TEST(VskCamera, CockpitLimitsFollowTheOptionsAtOnce) {
    VskOptions options;
    VskCamera cam = cameraOfMode(VskCamera::CAM_INSIDE);
    // The camera must look the limits up through this pointer at each pan, as they are changed
    // only after it is attached. The options are declared before the camera and so outlive it.
    cam.setOptions(&options);
    options.cam_max_pan_right = 60.0;
    options.cam_max_pan_up = 30.0;
    cam.setPanning(100.0, 100.0);
    EXPECT_EQ(cam.pan_hor_, 60.0);
    EXPECT_EQ(cam.pan_vert_, 30.0);
    options.cam_max_pan_left = 10.0;
    // Limits are positive numbers on both sides, while left is a negative angle: 60 - 100 = -40
    // stops at -10.
    cam.panLeft(100.0);
    EXPECT_EQ(cam.pan_hor_, -10.0);
}

// P turns the direction the user looks at onto the viewing axis +x: a view
// turned right by h and up by v looks along (cos v cos h, cos v sin h,
// -sin v) in body axes (y right, z down).
TEST(VskCamera, PanMatrixBringsTheLookedAtDirectionAhead) {
    for (double h : {0.0, 30.0, -75.0, 170.0}) {
        for (double v : {0.0, 20.0, -45.0, 89.0}) {
            VskCamera cam = cameraOfMode(VskCamera::CAM_SPOT);
            cam.setPanning(h, v);
            double const hr = h * Amx::deg_to_rad, vr = v * Amx::deg_to_rad;
            // For h = 30 and v = 0 this is (0.866, 0.5, 0), a unit vector to the right of the
            // nose, which the matrix must turn onto (1, 0, 0).
            AmxVector3d const look(std::cos(vr) * std::cos(hr), std::cos(vr) * std::sin(hr), -std::sin(vr));
            AmxVector3d const ahead = cam.pan_matrix_.transform(look);
            EXPECT_NEAR(ahead.x, 1.0, 1e-12) << h << "/" << v;
            EXPECT_NEAR(ahead.y, 0.0, 1e-12) << h << "/" << v;
            EXPECT_NEAR(ahead.z, 0.0, 1e-12) << h << "/" << v;
            // Only the rotation flag may be set; panning this camera adds no offset to the matrix.
            EXPECT_EQ(cam.pan_matrix_.flags_, AmxTransform3d::ROTATION);
        }
    }
}

TEST(VskCamera, ModeSetsTheDistance) {
    for (int m : {0, 1, 2, 3, 4, 5, 7}) {
        VskCamera cam;
        // A distance that no mode uses, so the test fails if setMode leaves the old value
        // standing, even where the new one is 0.
        cam.distance_ = 33.0;
        cam.setMode(static_cast<VskCamera::CameraMode>(m));
        double const want = m == 0 ? 0.0 : 10.0;
        EXPECT_EQ(cam.distance_, want) << m;
        EXPECT_EQ(cam.dist_matrix_.flags_, AmxTransform3d::TRANSLATION) << m;
        // The distance is a shift along +x alone: outside, (1, 2, 3) becomes (11, 2, 3).
        AmxPoint3d const p = cam.dist_matrix_.transform(AmxPoint3d(1.0, 2.0, 3.0));
        EXPECT_EQ(p.x, 1.0 + want) << m;
        EXPECT_EQ(p.y, 2.0) << m;
        EXPECT_EQ(p.z, 3.0) << m;
    }
}

TEST(VskCamera, CockpitZoomStepsTheFieldOfViewOncePerLatch) {
    VskCamera cam = cameraOfMode(VskCamera::CAM_INSIDE);
    ASSERT_EQ(cam.fov_, 50.0);
    // Each step is 10 degrees whatever amount is passed, here 3. The second 10 shows the lower
    // stop.
    for (double want : {40.0, 30.0, 20.0, 10.0, 10.0}) {
        cam.zoomIn(3.0);
        EXPECT_EQ(cam.fov_, want);
        EXPECT_TRUE(cam.zoom_latched_);
        cam.zoomIn(3.0);  // latched: nothing
        EXPECT_EQ(cam.fov_, want);
        // Cleared by hand, because a latched camera ignores further zoom calls and the next step
        // would do nothing.
        cam.zoom_latched_ = false;
    }
    // From 10 upwards the steps end at 80, and the eighth call stays there.
    for (double want : {20.0, 30.0, 40.0, 50.0, 60.0, 70.0, 80.0, 80.0}) {
        cam.zoomOut(3.0);
        EXPECT_EQ(cam.fov_, want);
        cam.zoom_latched_ = false;
    }
    EXPECT_EQ(cam.distance_, 0.0);
}

TEST(VskCamera, OutsideZoomMovesTheEyeByTheAmount) {
    VskCamera cam = cameraOfMode(VskCamera::CAM_CHASE);
    cam.zoomIn(2.5);
    EXPECT_EQ(cam.distance_, 7.5);
    cam.zoomOut(12.0);
    EXPECT_EQ(cam.distance_, 19.5);
    // The distance may turn negative: 19.5 - 30 = -10.5.
    cam.zoomIn(30.0);  // no bound here
    EXPECT_EQ(cam.distance_, -10.5);
    EXPECT_EQ(cam.fov_, 50.0);
    // No latch outside the cockpit, so each call in a row counts.
    EXPECT_FALSE(cam.zoom_latched_);
    // The matrix has to follow each zoom, not only a change of mode.
    EXPECT_EQ(cam.dist_matrix_.transform(AmxPoint3d(0.0, 0.0, 0.0)).x, -10.5);
}

}  // namespace
