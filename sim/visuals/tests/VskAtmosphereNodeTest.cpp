// The atmosphere's debug pictures on llvmpipe: the thermal arrows up the
// centre line near the aircraft, the lee waves' streamline arrows faded by
// the camera's height and their rotor marks faded by its distance.

#include <GL/gl.h>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "Amx.h"
#include "GLTestSupport.h"
#include "NyxBlendFunc.h"
#include "NyxCamera.h"
#include "NyxContext.h"
#include "NyxDepthMask.h"
#include "NyxScene.h"
#include "TestSupport.h"
#include "TzxGeo.h"
#include "TzxTerrain.h"
#include "VskAtmosphere.h"
#include "VskAtmosphereNode.h"
#include "VskSituation.h"
#include "VskThermal.h"
#include "VskWave.h"
#include "VskWaveGen.h"

namespace {

constexpr double R = Tzx::earth_radius;

// Wave finders that never search: the tests hand them their waves.
class QuietAtmosphere : public VskAtmosphere {
public:
    using VskAtmosphere::VskAtmosphere;

protected:
    bool startWaveFinder(VskWaveGen&) override { return false; }
};

// Still air over a scenery of 2 x 2 degrees around (0, 0), where the local
// frame is simple: north is earth z, east earth y, up earth x.
class VskAtmosphereNodeTest : public vttest::GLContextTest {
protected:
    VskAtmosphereNodeTest() : atm_(nullptr, VskGeoBounds{-1.0, -1.0, 1.0, 1.0}, nullptr) {
        VskSituation situation;
        situation.max_num_thermals = 0;
        situation.max_num_sink = 0;
        atm_.initialize(situation);
        TzxTerrain::curr_origin_ = AmxPoint3d(R, 0, 0);
        TzxTerrain::cam_pos_ = AmxPoint3d(R + 100.0, 0, 0);
    }
    ~VskAtmosphereNodeTest() override {
        TzxTerrain::curr_origin_ = AmxPoint3d(0, 0, 0);
        TzxTerrain::cam_pos_ = AmxPoint3d(0, 0, 0);
        err_.text();
    }

    // Orthographic view of the box (screen x, screen y) with the earth axes
    // given for them; the third axis completes a right-handed frame.
    void view(double x0, double x1, double y0, double y1, AmxVector3f const& ax, AmxVector3f const& ay) {
        AmxVector3f const az = ax.cross(ay);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(x0, x1, y0, y1, -1.0e5, 1.0e5);
        glMatrixMode(GL_MODELVIEW);
        float const m[16] = {ax.x, ay.x, az.x, 0, ax.y, ay.y, az.y, 0, ax.z, ay.z, az.z, 0, 0, 0, 0, 1};
        glLoadMatrixf(m);
        x0_ = x0, x1_ = x1, y0_ = y0, y1_ = y1;
    }
    void draw() {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene_.context_.apply(*node_->state_);
        node_->redraw(camera_, AmxTransform3f());
    }
    // The pixel at a point of the view box.
    std::array<uint8_t, 4> at(double x, double y) const {
        return readPixel(static_cast<int>((x - x0_) / (x1_ - x0_) * width),
                         static_cast<int>((y - y0_) / (y1_ - y0_) * height));
    }

    vttest::StderrCapture err_;
    QuietAtmosphere atm_;
    NyxScene scene_;
    NyxCamera camera_;
    KbxRef<VskAtmosphereNode> node_ = new VskAtmosphereNode(&scene_, atm_);
    double x0_ = 0, x1_ = 1, y0_ = 0, y1_ = 1;
};

TEST_F(VskAtmosphereNodeTest, IsANeverCulledNodeWithItsOwnState) {
    EXPECT_EQ(node_->name_, "Atmosphere");
    node_->recalcBSphere();
    EXPECT_FALSE(node_->bsphere_dirty_);
    EXPECT_EQ(node_->bs_radius_, std::numeric_limits<float>::infinity());
    EXPECT_EQ(node_->bs_center_.x, 0.0f);

    NyxState const& s = *node_->state_;
    EXPECT_TRUE(s.isDisabled(GL_LIGHTING));
    EXPECT_TRUE(s.isDisabled(GL_FOG));
    ASSERT_FALSE(s.getTextureUnits().empty());
    EXPECT_TRUE(s.getTextureUnits()[0].isDisabled(GL_TEXTURE_2D));
    EXPECT_TRUE(s.isEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(s.isEnabled(GL_BLEND));
    EXPECT_NE(s.getAttribute(NyxBlendFunc::Type()), nullptr);
    EXPECT_NE(s.getAttribute(NyxDepthMask::Type()), nullptr);

    draw();
    GLboolean depth_writes = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_writes);
    EXPECT_EQ(depth_writes, GL_FALSE);
    GLint src = 0, dst = 0;
    glGetIntegerv(GL_BLEND_SRC, &src);
    glGetIntegerv(GL_BLEND_DST, &dst);
    EXPECT_EQ(src, GL_SRC_ALPHA);
    EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(VskAtmosphereNodeTest, ThermalArrowsClimbItsCentreLine) {
    // 2000 m high in still air: a vertical centre line, arrows every 400 m.
    ASSERT_NE(atm_.addThermal(0.0, 0.0, 0.0, 2000.0, 300.0, 3.0, 0.0, 600.0, -1.0), nullptr);
    auto arrows = VskAtmosphereNode::thermalArrows(*atm_.thermals().front());
    ASSERT_EQ(arrows.size(), 5u);
    for (auto const& a : arrows) ASSERT_EQ(a.size(), 25u);
    // The first shaft starts straight across the line; each arrow's tip
    // stands 250 m above its foot.
    EXPECT_NEAR(arrows[0][0].y, -25.0f, 1e-3);
    EXPECT_NEAR(arrows[0][0].x, 0.0f, 1e-3);
    EXPECT_NEAR(arrows[1][0].z, -400.0f, 1e-3);
    EXPECT_NEAR(arrows[1][24].z, -650.0f, 1e-3);

    // Looking north: east across the screen, up the screen.
    view(-1000, 1000, -200, 1800, AmxVector3f(0, 1, 0), AmxVector3f(1, 0, 0));
    node_->setAircraft(0.05, 0.05);
    draw();
    for (double alt : {100.0, 500.0, 1300.0, 1700.0}) {
        auto const px = at(0.0, alt);
        EXPECT_NEAR(px[0], 102, 6) << "on the line at " << alt;
        EXPECT_LT(px[1] + px[2], 4) << alt;
    }
    // Between the arrows, beside the line and above the top.
    for (auto [east, alt] : {std::pair{0.0, 330.0}, {0.0, 1950.0}, {300.0, 100.0}, {-300.0, 500.0}})
        EXPECT_EQ(at(east, alt)[0], 0) << east << " " << alt;
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(VskAtmosphereNodeTest, ThermalsAreDrawnOnlyNearTheAircraftAndWhenStrong) {
    view(-1000, 1000, -200, 1800, AmxVector3f(0, 1, 0), AmxVector3f(1, 0, 0));
    struct Case {
        char const* what;
        double strength;
        bool aircraft;
        double aircraft_lat;  // degrees; 0.2 is about 22 km away
        bool drawn;
    } const cases[] = {
        {"near", 3.0, true, 0.1, true},
        {"beyond the draw distance", 3.0, true, 0.2, false},
        {"no aircraft", 3.0, false, 0.0, false},
        {"weaker than 1 m/s", 0.9, true, 0.0, false},
    };
    for (Case const& c : cases) {
        QuietAtmosphere atm(nullptr, VskGeoBounds{-1.0, -1.0, 1.0, 1.0}, nullptr);
        atm.initialize(VskSituation{});
        ASSERT_NE(atm.addThermal(0.0, 0.0, 0.0, 2000.0, 300.0, c.strength, 0.0, 600.0, -1.0), nullptr);
        KbxRef<VskAtmosphereNode> node = new VskAtmosphereNode(&scene_, atm);
        if (c.aircraft) node->setAircraft(c.aircraft_lat, 0.0);
        node_ = node;
        draw();
        EXPECT_EQ(at(0.0, 100.0)[0] > 50, c.drawn) << c.what;
        node_ = nullptr;
    }
}

// A finished wave finder at (0, 0) holding one wave of the given
// wavelength and count: the band runs north from the origin, 2000 m wide,
// 4000 m deep, with streamlines displaced by at most 50 m.
VskWave* addWave(VskAtmosphere& atm, double wavelength, int count) {
    VskWaveGen* gen = atm.findCreateWaveArea(720, 960);
    EXPECT_TRUE(gen->isDone());
    KbxRef<VskWave> w = new VskWave(&atm, 0.0, 0.0, 0.0, 4000.0, 0.0, wavelength, 50.0, count, 2000.0, 0);
    w->initGraphics();
    gen->waves_.push_back(w);
    return w.get();
}

TEST_F(VskAtmosphereNodeTest, WaveArrowsFadeWithTheCameraHeight) {
    addWave(atm_, 6000.0, 3);
    node_->setAircraft(0.0, 0.0);
    // Looking down: north across the screen, east up it.
    view(-200, 1800, -1000, 1000, AmxVector3f(0, 0, 1), AmxVector3f(0, 1, 0));
    struct Case {
        double camera_alt;  // m; the lowest layer runs at 100 m, the layers 780 m apart
        bool drawn;
    } const cases[] = {{100.0, true}, {9000.0, false}};
    for (Case const& c : cases) {
        TzxTerrain::cam_pos_ = AmxPoint3d(R + c.camera_alt, 0, 0);
        draw();
        // The first arrow runs 250 m along the axis; the second starts at 600 m.
        auto const on = at(100.0, 0.0);
        EXPECT_EQ(on[2] > 60, c.drawn) << c.camera_alt;
        EXPECT_EQ(on[0], 0);
        EXPECT_EQ(at(400.0, 0.0)[2], 0) << "between arrows, camera at " << c.camera_alt;
        EXPECT_EQ(at(100.0, 300.0)[2], 0) << "beside the arrow, camera at " << c.camera_alt;
    }
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(VskAtmosphereNodeTest, RotorMarksFadeWithTheCameraDistance) {
    addWave(atm_, 6000.0, 3);
    node_->setAircraft(0.0, 0.0);
    // Looking down on the first rotor, 5000 m along the axis.
    view(4000, 6000, -1000, 1000, AmxVector3f(0, 0, 1), AmxVector3f(0, 1, 0));
    struct Case {
        double camera_lat;  // degrees north of the crest; 0.1 is about 11 km
        bool drawn;
    } const cases[] = {{0.0, true}, {0.1, false}};
    for (Case const& c : cases) {
        double const lat = c.camera_lat * Amx::deg_to_rad;
        TzxTerrain::cam_pos_ = AmxPoint3d(R * std::cos(lat), 0, R * std::sin(lat));
        draw();
        for (double east : {-500.0, 0.0, 500.0}) EXPECT_EQ(at(5000.0, east)[0] > 50, c.drawn) << east;
        EXPECT_EQ(at(5000.0, 250.0)[0], 0) << "between the marks";
    }
}

TEST_F(VskAtmosphereNodeTest, ALoneWaveArrowIsDrawn) {
    // One arrow per layer: its fade along the band must not divide by zero.
    VskWave* w = addWave(atm_, 600.0, 1);
    ASSERT_EQ(w->layers_.front().arrows, 1);
    view(-200, 1800, -1000, 1000, AmxVector3f(0, 0, 1), AmxVector3f(0, 1, 0));
    node_->setAircraft(0.0, 0.0);
    draw();
    EXPECT_GT(at(100.0, 0.0)[2], 60);
    // Without an aircraft the weather is not drawn at all.
    node_->clearAircraft();
    draw();
    EXPECT_EQ(at(100.0, 0.0)[2], 0);
}

}  // namespace
