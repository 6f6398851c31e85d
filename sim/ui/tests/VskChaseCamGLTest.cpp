// The chase camera's matrices drawn as the flight draws a frame: the scene
// camera at the origin looking along +x with -z up, the world placed by the
// distance, the local-to-body and the earth-to-local matrices relative to
// the eye's earth-centred point.

#include <GL/gl.h>

#include <gtest/gtest.h>

#include "Amx.h"
#include "FakeSimulation.h"
#include "GLBox.h"
#include "GLTestSupport.h"
#include "KbxRef.h"
#include "NyxCamera.h"
#include "TzxGeo.h"
#include "TzxTools.h"
#include "VskAircraftState.h"
#include "cameras/VskChaseCam.h"

namespace {

class VskChaseCamGLTest : public vttest::GLContextTest {
protected:
    // Flies 2 s at 30 m/s on a heading of 30 degrees, level, recording each
    // step, and leaves aircraft_ at the end.
    void fly() {
        double const heading = 30.0 * Amx::deg_to_rad;
        double lat = 47.0, lon = 8.0;
        for (int i = 0; i < 100; ++i) {
            double const d = 30.0 * 0.02;
            lat += d * std::cos(heading) * Tzx::meters_to_deg;
            lon += d * std::sin(heading) * Tzx::meters_to_deg / std::cos(lat * Amx::deg_to_rad);
            cam_.updatePos(0.02, lat, lon, 1000.0, 0.0, 0.0, 30.0);
        }
        aircraft_.initialize();
        aircraft_.setPosition(lat, lon, 1000.0);
        aircraft_.setRotations(heading, 0.0, 0.0);
    }

    // Clears to black and draws a red box of 3 m half size at the aircraft
    // as the chase view sees it.
    void draw() {
        cam_.update(0.0, aircraft_);
        KbxRef<NyxCamera> scene_cam = new NyxCamera;
        scene_cam->viewport_ = {0, 0, width, height};
        scene_cam->setPerspective(50.0, 1.0, 1.0, 10000.0);
        scene_cam->setLookAt(0, 0, 0, 1, 0, 0, 0, 0, -1);
        scene_cam->apply();

        AmxTransform3d view;
        view.setMult(cam_.dist_matrix_, cam_.local_to_body_);
        view.setMult(view, cam_.earth_to_local_);
        AmxPoint3d const p = TzxTools::geoToXYZ(aircraft_.lat_, aircraft_.lon_, aircraft_.alt_);
        glMultMatrixd(view.m_);
        glTranslated(p.x - cam_.ecef_pos_.x, p.y - cam_.ecef_pos_.y, p.z - cam_.ecef_pos_.z);

        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDisable(GL_LIGHTING);
        glDisable(GL_CULL_FACE);
        glColor3f(1, 0, 0);
        vttest::drawBox({3.0f, 3.0f, 3.0f});
        glFinish();
        ASSERT_EQ(glErrors(), 0u);
    }

    bool red(int x, int y) { return readPixel(x, y)[0] > 200; }

    vttest::FakeSimulation sim_;
    VskChaseCam cam_;
    VskAircraftState aircraft_;
};

TEST_F(VskChaseCamGLTest, AircraftAheadInTheMiddle) {
    fly();
    draw();
    EXPECT_TRUE(red(width / 2, height / 2));
    EXPECT_FALSE(red(width / 2 + 40, height / 2));
    EXPECT_FALSE(red(width / 2, height / 2 + 40));
    EXPECT_FALSE(red(5, 5));
}

// Panned right, the eye moves to the right: the aircraft shows on the left.
// Panned up, the eye rises: the aircraft shows below the middle.
TEST_F(VskChaseCamGLTest, PanMovesTheEye) {
    fly();
    // L = 30 m lag + 10 m distance; right by 40 sin(15) = 10.35 m at 40 m
    // ahead is 14.5 degrees, 71 pixels at 50 degrees over 256.
    cam_.setPanning(30.0, 0.0);
    draw();
    EXPECT_FALSE(red(width / 2, height / 2));
    EXPECT_TRUE(red(width / 2 - 71, height / 2));
    EXPECT_FALSE(red(width / 2 + 71, height / 2));

    cam_.setPanning(0.0, 45.0);  // up by 40 sin(15)
    draw();
    EXPECT_FALSE(red(width / 2, height / 2));
    EXPECT_TRUE(red(width / 2, height / 2 - 71));
    EXPECT_FALSE(red(width / 2, height / 2 + 71));
}

}  // namespace
