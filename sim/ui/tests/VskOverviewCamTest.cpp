#include "cameras/VskOverviewCam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "Amx.h"
#include "FakeShapedTerrain.h"
#include "KbxRef.h"
#include "NyxCamera.h"
#include "NyxGroup.h"
#include "NyxScene.h"
#include "TzxGeo.h"
#include "cameras/VskOverviewHost.h"

namespace {

constexpr double lat0 = 45.0, lon0 = 10.0;

// A flight as the overview sees it: one aircraft, a plain, a scene without
// terrain to pick, and the switches as plain flags.
class FakeHost : public VskOverviewHost {
public:
    FakeHost() : ground_(lat0, lon0, 0.0) {
        camera_->viewport_ = {0, 0, 800, 600};
        camera_->setPerspective(60.0, 800.0 / 600.0, 1.0, 100000.0);
    }

    bool viewedPosition(double& lat, double& lon, double& alt) const override {
        if (!has_aircraft_) return false;
        lat = lat_, lon = lon_, alt = alt_;
        return true;
    }
    TzxGroundQuery const* ground() const override { return has_ground_ ? &ground_ : nullptr; }
    NyxCamera* sceneCamera() const override {
        ++picks_;
        return camera_.get();
    }
    NyxNode* sceneRoot() const override { return scene_.root_.get(); }
    bool taskVisible() const override { return task_; }
    void setTaskVisible(bool on) override { task_ = on; }
    bool trackVisible() const override { return track_; }
    void setTrackVisible(bool on) override { track_ = on; }
    bool trackRibbonsAllowed() const override { return tracks_allowed_; }
    int labelMode() const override { return label_mode_; }
    void setLabelMode(int mode) override { label_mode_ = mode; }
    void setLabelsVisible(bool on) override { labels_ = on; }
    void setLensFlareVisible(bool on) override { flare_ = on; }
    void setCloudsVisible(bool on) override { clouds_ = on; }
    void setSkyVisible(bool on) override { sky_ = on; }
    void setSunVisible(bool on) override { sun_ = on; }
    void enableFog(bool on) override { fog_ = on; }

    vttest::FakeShapedTerrain ground_;
    NyxScene scene_;
    KbxRef<NyxCamera> camera_ = new NyxCamera;
    bool has_aircraft_ = true;
    bool has_ground_ = true;
    double lat_ = lat0, lon_ = lon0, alt_ = 1000.0;
    mutable int picks_ = 0;
    bool task_ = false, track_ = false, tracks_allowed_ = false, labels_ = false;
    int label_mode_ = 0;
    bool flare_ = true, clouds_ = true, sky_ = true, sun_ = true, fog_ = true;
};

class VskOverviewCamTest : public ::testing::Test {
protected:
    void SetUp() override {
        cam_.resizeEvent(800, 600);
        cam_.init(lat0, lon0, 1000.0, 10000.0, host_);
    }

    FakeHost host_;
    VskOverviewCam cam_;
};

// The direct problem on a sphere of 1852 m per minute of arc, by the
// geodesic tool: "lat lon" of the point s metres from (lat, lon) along the
// azimuth. Empty when the tool is not there.
std::string geodSolve(double lat, double lon, double azimuth, double s) {
    char cmd[256];
    std::snprintf(cmd, sizeof cmd, "echo %.12f %.12f %.12f %.6f | GeodSolve -e %.6f 0 -p 12 2>/dev/null", lat, lon,
                  azimuth, s, 1852.0 * 10800.0 / M_PI);
    FILE* p = popen(cmd, "r");
    if (!p) return {};
    char line[256] = {};
    bool const ok = std::fgets(line, sizeof line, p) != nullptr;
    pclose(p);
    return ok ? std::string(line) : std::string();
}

TEST_F(VskOverviewCamTest, InitPutsTheEyeSouthAndAbove) {
    EXPECT_EQ(cam_.mode_, VskCamera::CAM_OVERVIEW);
    EXPECT_EQ(cam_.pan_hor_, 0.0);
    EXPECT_EQ(cam_.pan_vert_, -45.0);
    EXPECT_NEAR(cam_.eye_height_, 7071.07, 0.01);
    EXPECT_NEAR(cam_.eye_lon_, lon0, 1e-12);
    EXPECT_LT(cam_.eye_lat_, lat0);
    // 7071 m along the ground, on the navigation sphere.
    EXPECT_NEAR((lat0 - cam_.eye_lat_) * 60.0 * 1852.0, 7071.07, 0.01);
    EXPECT_EQ(cam_.dist_matrix_(0, 3), 10000.0);

    // The same point by the geodesic tool, from a few bearings.
    for (double bearing : {0.0, 45.0, 135.0, -100.0}) {
        cam_.setPanning(bearing, -30.0);
        cam_.calcCameraPos();
        double const h = 10000.0 * std::cos(30.0 * Amx::deg_to_rad);
        std::string const out = geodSolve(lat0, lon0, bearing + 180.0, h);
        if (out.empty()) GTEST_SKIP() << "GeodSolve is not installed";
        double lat = 0, lon = 0;
        ASSERT_EQ(std::sscanf(out.c_str(), "%lf %lf", &lat, &lon), 2) << out;
        EXPECT_NEAR(cam_.eye_lat_, lat, 1e-8) << bearing;
        EXPECT_NEAR(cam_.eye_lon_, lon, 1e-8) << bearing;
        EXPECT_NEAR(cam_.eye_height_, 5000.0, 1e-6);
    }
}

TEST_F(VskOverviewCamTest, InitAndRestoreSwitchTheScene) {
    // Everything as the overview wants it, remembered state kept.
    EXPECT_TRUE(cam_.following_);
    EXPECT_TRUE(host_.task_);
    EXPECT_FALSE(host_.track_);  // the server allows no tracks
    EXPECT_EQ(host_.label_mode_, 1);
    EXPECT_TRUE(host_.labels_);
    EXPECT_FALSE(host_.flare_);
    EXPECT_FALSE(host_.clouds_);
    EXPECT_FALSE(host_.fog_);

    host_.tracks_allowed_ = true;
    cam_.init(lat0, lon0, 1000.0, 10000.0, host_);
    EXPECT_TRUE(host_.track_);

    // Far out sky and sun go; restore brings them back with everything
    // else, and the task, track and labels as they were before.
    cam_.distance_ = 25000.0;
    cam_.mouseWheelEvent(-1, 0, 0, 0);
    ASSERT_FALSE(host_.sky_);
    cam_.restore(host_);
    EXPECT_TRUE(host_.sky_ && host_.sun_ && host_.flare_ && host_.clouds_ && host_.fog_);
    // The second init remembered the first one's state.
    EXPECT_TRUE(host_.task_);
    EXPECT_EQ(host_.label_mode_, 1);

    VskOverviewCam fresh;
    host_.task_ = false, host_.track_ = false, host_.label_mode_ = 2;
    fresh.init(lat0, lon0, 0.0, 10000.0, host_);
    fresh.restore(host_);
    EXPECT_FALSE(host_.task_);
    EXPECT_FALSE(host_.track_);
    EXPECT_EQ(host_.label_mode_, 2);
    EXPECT_TRUE(host_.labels_);
    host_.label_mode_ = 0;
    fresh.init(lat0, lon0, 0.0, 10000.0, host_);
    fresh.restore(host_);
    EXPECT_FALSE(host_.labels_);
}

TEST_F(VskOverviewCamTest, WheelStepsTenPerCentAndHidesTheSkyFarOut) {
    struct Case {
        double from;
        int delta;
        double to;
        bool sky;
    };
    for (Case c : {Case{10000, 1, 9000, true}, Case{10000, -1, 11000, true}, Case{10000, 0, 11000, true},
                   Case{10000, 120, 9000, true}, Case{100000.0 / 5.5, -1, 20000, false},
                   Case{20000, 1, 18000, true}, Case{17000, -1, 18700, true}, Case{18000, -1, 19800, false}}) {
        cam_.distance_ = c.from;
        cam_.mouseWheelEvent(c.delta, 400, 300, 0);
        EXPECT_NEAR(cam_.distance_, c.to, 1e-6) << c.from << " " << c.delta;
        EXPECT_EQ(host_.sky_, c.sky) << c.from << " " << c.delta;
        EXPECT_EQ(host_.sun_, c.sky) << c.from << " " << c.delta;
        EXPECT_EQ(cam_.dist_matrix_(0, 3), cam_.distance_);
        EXPECT_NEAR(cam_.eye_height_, cam_.distance_ * std::sqrt(0.5), 1e-6);
    }
}

TEST_F(VskOverviewCamTest, RightDragTurnsAndTilts) {
    struct Case {
        double hor, vert;  // at the press
        int dx, dy;        // pixels
        double to_hor, to_vert;
    };
    for (Case c : {Case{0, -45, 800, 0, 180, -45}, Case{90, -45, 800, 0, -90, -45}, Case{-90, -45, -800, 0, 90, -45},
                   Case{0, -45, 400, 0, 90, -45}, Case{0, -45, 0, -300, 0, -90}, Case{0, -80, 0, -300, 0, -90},
                   Case{10, -45, 0, 200, 10, -15}}) {
        cam_.setPanning(c.hor, c.vert);
        cam_.mouseClickEvent(100, 300, 4);
        ASSERT_TRUE(cam_.rotating_);
        cam_.mouseDragEvent(100 + c.dx, 300 + c.dy);
        EXPECT_NEAR(cam_.pan_hor_, c.to_hor, 1e-9) << c.hor << " " << c.dx;
        EXPECT_NEAR(cam_.pan_vert_, c.to_vert, 1e-9) << c.vert << " " << c.dy;
        cam_.mouseReleaseEvent(0, 0, 4);
        EXPECT_FALSE(cam_.rotating_);
    }
}

// Tilting up until the eye would sink under the ground leaves it 1 m above
// the ground, measured from the centre's height: a centre high above the
// plain must not be tilted as if it stood on the ground.
TEST_F(VskOverviewCamTest, TiltKeepsTheEyeAboveTheGround) {
    struct Case {
        double ground;  // the plain's elevation
        double centre;  // the centre's altitude
        int dy;         // pixels dragged up from -45 degrees
        double vert;    // expected tilt, degrees
    };
    double const over_plain = -std::asin((501.0 - 3000.0) / 10000.0) * Amx::rad_to_deg;  // 14.5 up
    double const under_ridge = -std::asin((1001.0 - 200.0) / 10000.0) * Amx::rad_to_deg;
    for (Case c : {Case{500, 3000, 600, over_plain}, Case{1000, 200, 300, under_ridge}, Case{0, 1000, 200, -15.0},
                   Case{0, 1000, 450, -std::asin(-0.0999) * Amx::rad_to_deg}}) {
        FakeHost host;
        host.ground_ = vttest::FakeShapedTerrain(lat0, lon0, c.ground);
        VskOverviewCam cam;
        cam.resizeEvent(800, 600);
        cam.init(lat0, lon0, c.centre, 10000.0, host);
        cam.mouseClickEvent(400, 100, 4);
        cam.mouseDragEvent(400, 100 + c.dy);
        EXPECT_NEAR(cam.pan_vert_, c.vert, 1e-6) << c.ground << " " << c.centre;
        EXPECT_GE(cam.alt_ + cam.eye_height_, c.ground + 1.0 - 1e-6) << c.ground << " " << c.centre;
    }
}

TEST_F(VskOverviewCamTest, LeftDragSlidesTheCentreOverTheGround) {
    host_.ground_ = vttest::FakeShapedTerrain(lat0, lon0, 300.0);
    ASSERT_GT(cam_.pixel_scale_, 0.0);
    // 2 tan(30 degrees) per 600 pixels.
    EXPECT_NEAR(cam_.pixel_scale_, 2.0 * std::tan(30.0 * Amx::deg_to_rad) / 600.0, 1e-7);
    cam_.mouseClickEvent(400, 300, 1);
    EXPECT_TRUE(cam_.moving_);
    EXPECT_FALSE(cam_.following_);
    // Pointer up the screen: the ground goes with it, the centre moves south
    // by the distance the pixels cover at the centre's distance.
    cam_.mouseDragEvent(400, 400);
    double const metres = 10000.0 * cam_.pixel_scale_ * 100.0;
    EXPECT_NEAR((lat0 - cam_.lat_) * 60.0 * 1852.0, metres, 1e-3);
    EXPECT_NEAR(cam_.lon_, lon0, 1e-12);
    EXPECT_EQ(cam_.alt_, 300.0);
    // Each event from the drag's start: right by as much, the centre west
    // of the start.
    cam_.mouseDragEvent(500, 300);
    EXPECT_NEAR(cam_.lat_, lat0, 1e-5);
    EXPECT_LT(cam_.lon_, lon0);
    // The eye goes with the centre.
    EXPECT_NEAR(cam_.eye_lon_, cam_.lon_, 1e-9);
    cam_.mouseReleaseEvent(500, 300, 1);
    EXPECT_FALSE(cam_.moving_);

    // No ground: the height stays.
    host_.has_ground_ = false;
    cam_.mouseClickEvent(400, 300, 1);
    cam_.mouseDragEvent(400, 350);
    EXPECT_EQ(cam_.alt_, 300.0);
}

TEST_F(VskOverviewCamTest, FollowsUntilTheFirstLeftClick) {
    host_.lat_ = 45.2, host_.alt_ = 1500.0;
    cam_.update(0.0, host_);
    EXPECT_EQ(cam_.lat_, 45.2);
    EXPECT_EQ(cam_.alt_, 1500.0);

    // The ray through the middle hits nothing in this scene: following
    // still ends, and only the first click casts a ray.
    int const before = host_.picks_;
    cam_.mouseClickEvent(400, 300, 1);
    EXPECT_FALSE(cam_.following_);
    EXPECT_EQ(host_.picks_, before + 1);
    cam_.mouseReleaseEvent(400, 300, 1);
    cam_.mouseClickEvent(400, 300, 1);
    EXPECT_EQ(host_.picks_, before + 1);
    host_.lat_ = 45.3;
    cam_.update(0.0, host_);
    EXPECT_EQ(cam_.lat_, 45.2);
}

TEST_F(VskOverviewCamTest, ButtonsAreBits) {
    // Left and right together start only a rotation.
    cam_.mouseClickEvent(10, 10, 5);
    EXPECT_TRUE(cam_.rotating_);
    EXPECT_FALSE(cam_.moving_);
    EXPECT_TRUE(cam_.following_);
    // The middle button ends nothing; left and right end their own drags.
    cam_.mouseClickEvent(10, 10, 1);
    cam_.mouseReleaseEvent(10, 10, 2);
    EXPECT_TRUE(cam_.rotating_ && cam_.moving_);
    cam_.mouseReleaseEvent(10, 10, 5);
    EXPECT_TRUE(cam_.rotating_ && cam_.moving_);
    cam_.mouseReleaseEvent(10, 10, 1);
    EXPECT_FALSE(cam_.moving_);
    cam_.mouseReleaseEvent(10, 10, 4);
    EXPECT_FALSE(cam_.rotating_);
}

}  // namespace
