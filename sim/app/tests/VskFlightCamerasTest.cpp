// The free-flight and overview cameras as the flight hands them the
// pointer: fractions of the window for the one, pixels from the bottom
// edge for the other; the windows still see every event first.

#include <gtest/gtest.h>

#include "KbxRef.h"
#include "VskAircraft.h"
#include "flight/VskFlightModule.h"
#include "controls/VskPushButton.h"
#include "widgets/VskWindow.h"

namespace {

class VskFlightCamerasTest : public ::testing::Test {
protected:
    void SetUp() override { flight_.resizeEvent(1000, 800); }
    VskFlightModule flight_{nullptr};
};

TEST_F(VskFlightCamerasTest, FreeFlightCameraTakesThePointer) {
    // No aircraft and no terrain: it starts all the same.
    flight_.setFreeFlightView();
    ASSERT_EQ(flight_.curr_cam_, &flight_.free_flight_cam_);
    VskFreeFlightCam const& cam = flight_.free_flight_cam_;
    EXPECT_EQ(cam.lat_, 0.0);

    flight_.mouseClickEvent(500, 400, 1);
    flight_.mouseDragEvent(600, 480);  // 0.1 of the width right, 0.1 of the height down
    EXPECT_NEAR(cam.turn_rate_, 18.0, 1e-9);
    EXPECT_NEAR(cam.pitch_, 18.0, 1e-9);
    flight_.mouseReleaseEvent(600, 480, 1);
    EXPECT_EQ(cam.turn_rate_, 0.0);

    flight_.mouseClickEvent(500, 600, 4);
    flight_.mouseDragEvent(500, 200);  // up by half the height
    EXPECT_NEAR(cam.speed_setting_, 0.5, 1e-12);
    flight_.mouseReleaseEvent(500, 200, 4);
    EXPECT_NEAR(cam.speed_setting_, 0.5, 1e-12);
    flight_.doubleClickEvent(500, 200, 1);
    EXPECT_EQ(cam.speed_setting_, 0.0);
}

TEST_F(VskFlightCamerasTest, OverviewTakesThePointerFromTheBottomEdge) {
    flight_.setFreeFlightView();
    flight_.free_flight_cam_.lat_ = 46.0;
    flight_.free_flight_cam_.lon_ = 7.0;
    flight_.free_flight_cam_.alt_ = 900.0;
    // Without an aircraft the centre is where the current camera is.
    flight_.setOverviewMode();
    VskOverviewCam const& cam = flight_.overview_cam_;
    ASSERT_EQ(flight_.curr_cam_, &cam);
    EXPECT_EQ(cam.lat_, 46.0);
    EXPECT_EQ(cam.alt_, 900.0);
    EXPECT_EQ(cam.distance_, 10000.0);
    EXPECT_EQ(cam.view_width_, 1000);
    EXPECT_EQ(cam.view_height_, 800);

    flight_.mouseClickEvent(100, 700, 4);
    EXPECT_EQ(cam.rot_y_, 100);
    flight_.mouseDragEvent(600, 700);  // half the width: a quarter turn
    EXPECT_NEAR(cam.pan_hor_, 90.0, 1e-9);
    flight_.mouseDragEvent(100, 300);  // half the height up: 45 degrees up
    EXPECT_NEAR(cam.pan_hor_, 0.0, 1e-9);
    EXPECT_NEAR(cam.pan_vert_, 0.0, 1e-9);
    flight_.mouseReleaseEvent(100, 300, 4);
    EXPECT_FALSE(cam.rotating_);

    flight_.mouseWheelEvent(1, 500, 400, 0);
    EXPECT_NEAR(cam.distance_, 9000.0, 1e-9);
    flight_.mouseWheelEvent(-1, 500, 400, 0);
    EXPECT_NEAR(cam.distance_, 9900.0, 1e-9);

    // A window over the pointer takes the press first.
    KbxRef<VskWindow> window = new VskWindow(500, 400, 300, 200, "Over", 2);
    new VskPushButton(window.get(), 150.0f, 100.0f, 300.0f, 200.0f, nullptr, false);
    window->show();
    flight_.windows_.add(window.get());
    flight_.mouseMoveEvent(500, 400);
    flight_.mouseClickEvent(500, 400, 1);
    EXPECT_FALSE(cam.moving_);
    EXPECT_TRUE(cam.following_);

    // Any other view leaves the overview; the free camera starts at its
    // centre.
    flight_.setFreeFlightView();
    EXPECT_EQ(flight_.curr_cam_, &flight_.free_flight_cam_);
    EXPECT_EQ(flight_.free_flight_cam_.lat_, 46.0);
}

// With nothing recorded yet the chase camera keeps its eye while it stays
// in use (the viewed aircraft changed), but starts at the aircraft when it
// is entered from another view: the eye of an earlier chase is stale.
TEST_F(VskFlightCamerasTest, ChaseEnteredAfreshStartsAtTheAircraft) {
    auto* a = new VskAircraft;
    auto* b = new VskAircraft;
    flight_.addAircraft(a);
    flight_.addAircraft(b);
    flight_.setChaseView();
    flight_.chase_cam_.lat_ = 47.0;  // placed by an earlier frame
    flight_.setCurrentAircraft(b);
    EXPECT_TRUE(flight_.chase_cam_.key_frames_.empty());
    EXPECT_EQ(flight_.chase_cam_.lat_, 47.0);
    flight_.setChaseView();
    EXPECT_EQ(flight_.chase_cam_.lat_, 47.0);
    flight_.setSpotView();
    flight_.setChaseView();
    EXPECT_EQ(flight_.chase_cam_.lat_, VskCamera::unplaced);
}

}  // namespace
