// What the instruments draw, read back on the software renderer: the
// digital screen's rectangle and image through each offscreen target, and
// the generated needle gauges' needles.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "Amx.h"
#include "FakeFlightView.h"
#include "GLTestSupport.h"
#include "InstrumentFixtures.h"
#include "LogCapture.h"
#include "NyxCamera.h"
#include "NyxFBOTexture.h"
#include "NyxFont.h"
#include "NyxGL.h"
#include "NyxGaugeFaces.h"
#include "NyxImagePngIO.h"
#include "NyxScene.h"
#include "NyxTexture2D.h"
#include "VskAircraft.h"
#include "engines/VskCombustionEngine.h"
#include "gauges/VskAirspeedInd.h"
#include "gauges/VskOilTempGauge.h"
#include "gauges/VskTachometer.h"
#include "VskDataDir.h"
#include "base/VskDigitalScreen.h"
#include "VskOptions.h"

namespace {

using Pixel = std::array<uint8_t, 4>;

// Judges the instruments by pixels read back from a small window. The screen tests paint into a
// digital screen between beginUpdate() and endUpdate(); one then shows it in the scene through
// camera() and draw() and probes fixed pixels, the others check flags, logs or GL state. The
// needle test first writes models and faces to a directory, then builds gauges from them, feeds
// them through a fake flight view and draws them before and after a change. Scene and window size
// come from the base fixture, so what a loop hangs under the root must come off before its next
// round.
class VskInstrumentsGLTest : public insttest::SceneGLTest {
protected:
    void SetUp() override {
        insttest::SceneGLTest::SetUp();
    }
    void TearDown() override {
        insttest::SceneGLTest::TearDown();
    }

    // Looking along +x at (0, cy, cz) with -z up: screen right is +y.
    // half: half the window's extent in metres.
    KbxRef<NyxCamera> camera(float cy, float cz, double half) {
        // The eye stands 1 m before the plane x = 0, inside the 0.1 to 10 m depth range. One half
        // serves both axes, so a metre is as many pixels across as up only while the window is
        // square.
        KbxRef<NyxCamera> cam = new NyxCamera;
        cam->viewport_ = {0, 0, width, height};
        cam->setOrtho(-half, half, -half, half, 0.1, 10);
        cam->setLookAt(AmxPoint3f(-1, cy, cz), AmxPoint3f(0, cy, cz), AmxVector3f(0, 0, -1));
        return cam;
    }
    void draw(NyxCamera* cam) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene_->redraw(cam);
        glFinish();
    }

};

// Blue, with one green point in the image's corner at (0, 0).
void drawCornerPoint(VskDigitalScreen& screen) {
    // A failed ASSERT leaves this helper but not the test that called it, which is why the caller
    // checks initialized_ itself afterwards.
    ASSERT_TRUE(screen.beginUpdate());
    glPointSize(8);
    glColor3f(0, 1, 0);
    glBegin(GL_POINTS);
    // Eight pixels wide around (2, 2), the point reaches from -2 to 6 and is cut at the image's
    // edge, so it fills the corner.
    glVertex2f(2, 2);
    glEnd();
    glPointSize(1);
    EXPECT_TRUE(screen.endUpdate());
}

// The gap between 80 and 150 keeps mixed pixels out: half green and half blue, about (0, 127,
// 127), is neither colour.
bool green(Pixel const& p) { return p[1] > 150 && p[0] < 80 && p[2] < 80; }
bool blue(Pixel const& p) { return p[2] > 150 && p[0] < 80 && p[1] < 80; }

TEST_F(VskInstrumentsGLTest, DigitalScreenShowsItsImageOnItsRectangle) {
    struct Mode {
        bool fbo, pbuffer;
    } const modes[] = {{true, true}, {false, true}};
    // With both targets allowed the frame buffer must win and no pixel buffer be made; the second
    // mode leaves the pixel buffer as the one choice.
    for (Mode const& mode : modes) {
        SCOPED_TRACE(mode.fbo ? "frame-buffer texture" : "pixel buffer");
        VskOptions options;
        options.use_fbo = mode.fbo;
        options.use_pbuffer = mode.pbuffer;
        KbxRef<VskDigitalScreen> screen = new VskDigitalScreen(scene_.get(), options);
        EXPECT_EQ(screen->name_, "(VskDigitalScreen)");
        screen->setResolution(128, 128);
        screen->setGeometry({0, 0.1f, 0.2f}, 0.08f, 0.06f);
        for (float& c : screen->background_) c = 0;
        screen->background_[2] = screen->background_[3] = 1;
        screen->recalcBSphere();
        EXPECT_FLOAT_EQ(screen->bs_radius_, 0.04f);
        EXPECT_FLOAT_EQ(screen->bs_center_.y, 0.1f);
        scene_->root_->addChild(screen.get());

        drawCornerPoint(*screen);
        ASSERT_TRUE(screen->initialized_);
        EXPECT_TRUE(screen->texture_->pinned_);
        if (mode.fbo) {
            EXPECT_NE(dynamic_cast<NyxFBOTexture*>(screen->texture_.get()), nullptr);
            EXPECT_EQ(screen->pbuffer_.get(), nullptr);
        } else {
            EXPECT_NE(dynamic_cast<NyxTexture2D*>(screen->texture_.get()), nullptr);
            EXPECT_NE(screen->pbuffer_.get(), nullptr);
        }
        // 2000 px a metre around (0, 0.1, 0.2): the quad spans y 0.06..0.14
        // (pixels 48..208) and z 0.17..0.23 (rows 188..68, z down).
        KbxRef<NyxCamera> cam = camera(0.1f, 0.2f, 0.064);
        draw(cam.get());
        EXPECT_EQ(glErrors(), 0u);
        struct Probe {
            int x, y;
            bool inside;
        } const probes[] = {{50, 128, true}, {45, 128, false}, {206, 128, true}, {211, 128, false},
                            {128, 70, true}, {128, 65, false}, {128, 186, true}, {128, 191, false}};
        // The probes lie 2 px inside and 3 px outside each edge, halfway along it. At 2000 px a
        // metre, an edge misplaced by more than about 1.5 mm fails.
        for (Probe const& p : probes) {
            Pixel const px = readPixel(p.x, p.y);
            if (p.inside)
                EXPECT_TRUE(blue(px) || green(px)) << p.x << "," << p.y;
            else
                EXPECT_EQ(px[0] + px[1] + px[2], 0) << p.x << "," << p.y;
        }
        // The image's (0, 0) at (y - w/2, z + h/2): the lower left here.
        EXPECT_TRUE(green(readPixel(52, 72)));
        // Three blue corners beside the green one rule out a mirrored or turned image, which the
        // rectangle's edges alone would not show.
        EXPECT_TRUE(blue(readPixel(204, 184)));
        EXPECT_TRUE(blue(readPixel(204, 72)));
        EXPECT_TRUE(blue(readPixel(52, 184)));
        // The next mode's screen takes the same rectangle; left in the scene, this one could show
        // through and hide a failure there.
        scene_->root_->deleteChild(screen.get());
    }
}

TEST_F(VskInstrumentsGLTest, DigitalScreenWithoutOffscreenTargetDrawsNothingIntoIt) {
    VskOptions options;
    options.use_fbo = options.use_pbuffer = false;
    KbxRef<VskDigitalScreen> screen = new VskDigitalScreen(scene_.get(), options);
    screen->setResolution(64, 64);
    // A refused beginUpdate() has opened nothing, so endUpdate() must refuse as well, and callers
    // have to expect a null texture.
    EXPECT_FALSE(screen->beginUpdate());
    EXPECT_FALSE(screen->endUpdate());
    EXPECT_FALSE(screen->initialized_);
    EXPECT_EQ(screen->texture_.get(), nullptr);
    EXPECT_EQ(screen->pbuffer_.get(), nullptr);
}

// A frame buffer that cannot be made (no pixels): no pixel buffer instead,
// and every update tries again and says so.
TEST_F(VskInstrumentsGLTest, DigitalScreenWhoseFrameBufferFailsTriesAgainEachUpdate) {
    VskOptions options;
    // The pixel buffer is allowed too, so that falling back to it would show up below.
    options.use_fbo = options.use_pbuffer = true;
    KbxRef<VskDigitalScreen> screen = new VskDigitalScreen(scene_.get(), options);
    screen->setResolution(0, 0);
    LogCapture log(Kbx::LOG_ERROR);
    EXPECT_FALSE(screen->beginUpdate());
    EXPECT_FALSE(screen->beginUpdate());
    EXPECT_FALSE(screen->endUpdate());
    EXPECT_FALSE(screen->initialized_);
    EXPECT_EQ(screen->pbuffer_.get(), nullptr);
    EXPECT_EQ(screen->texture_.get(), nullptr);
    std::vector<std::string> const lines = log.texts();
    // Two, not three: the two beginUpdate() calls each try and log, while endUpdate() makes no
    // attempt of its own.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "initBuffers() failed!"), 2);
    // A failed attempt must also take back whatever it pushed on the context's stack, or the depth
    // would grow with every frame.
    EXPECT_EQ(scene_->context_.stackDepth(), 0u);
}

TEST_F(VskInstrumentsGLTest, DigitalScreenLeavesTheCallersStateAsItWas) {
    VskOptions options;
    KbxRef<VskDigitalScreen> screen = new VskDigitalScreen(scene_.get(), options);
    screen->setResolution(32, 32);
    // Viewport, projection and model view get values unlike those of a 32 by 32 target, so a
    // leftover from the update cannot pass for the caller's own state.
    glViewport(3, 4, 100, 90);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 7, 0, 7, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(1, 2, 3);
    ASSERT_TRUE(screen->beginUpdate());
    EXPECT_TRUE(screen->endUpdate());
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 3);
    EXPECT_EQ(viewport[3], 90);
    GLfloat mv[16], pr[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    glGetFloatv(GL_PROJECTION_MATRIX, pr);
    // GL matrices are stored by columns: the translation starts at element 12, and element 0 of
    // the projection is 2 / (right - left) = 2 / 7.
    EXPECT_FLOAT_EQ(mv[12], 1);
    EXPECT_FLOAT_EQ(mv[13], 2);
    EXPECT_FLOAT_EQ(pr[0], 2.0f / 7);
    EXPECT_EQ(scene_->context_.stackDepth(), 0u);
    EXPECT_EQ(glErrors(), 0u);
}

// The generated gauges with their dial faces, each drawn twice: at rest
// and at the value under test. The needle-coloured pixels only in the
// second picture are the needle's; their mean direction about the dial's
// centre is its angle.
TEST_F(VskInstrumentsGLTest, GeneratedNeedlesStandAtTheirAngles) {
    // A data directory of its own: models and faces in its instruments/.
    vttest::TempDir data;
    std::string const dir = data.file("instruments");
    ASSERT_TRUE(insttest::writeGauges(dir));
    KbxRef<NyxFont> font = new NyxFont(std::string(VT_TEST_DATA_DIR) + "/instruments/sserif.ttf", 24, NyxFont::POLYGON);
    ASSERT_TRUE(font->isLoaded());
    // The faces are written as PNG files beside the models before a gauge is loaded, since the
    // loop below draws the gauges with them.
    for (auto const& picture : NyxGaugeFaces::pictures()) {
        NyxImage image;
        ASSERT_TRUE(NyxGaugeFaces::render(picture, *font, image));
        NyxImagePngIO writer((dir + "/" + picture.name).c_str());
        ASSERT_TRUE(writer.save(image));
    }
    double const per_rpm = 2 * std::numbers::pi / 60;  // rad/s
    struct Case {
        char const* name;
        std::function<KbxRef<VskInstrument>(std::string const&)> make;
        std::function<void(VskAircraft&, VskCombustionEngine&)> set;
        double angle;  // clockwise from the top, degrees
    } const cases[] = {
        {"airspeed",
         [&](std::string const& d) {
             KbxRef<VskAirspeedInd> i = new VskAirspeedInd(scene_.get());
             bool const ok = i->initialize((d + "/airspeed.nyx").c_str(), {0, 0, 0}, 0.08, 0.08, {0, 100},
                                           {0, 180}, 0, 250);
             return ok ? KbxRef<VskInstrument>(i.get()) : KbxRef<VskInstrument>();
         },
         [](VskAircraft& a, VskCombustionEngine&) {
             // The table gives 180 degrees to 100 units, 1.8 each, so the expected 161.7 degrees
             // is a reading of 89.8, close to the 90 km/h that 25 m/s makes.
             a.eas_ = 25;
             a.alpha_ = 0.2;
         },
         161.7},
        // 2000 rpm on the tug's dial: -135 + 2000 * 270 / 3500.
        {"tachometer",
         [&](std::string const& d) {
             KbxRef<VskTachometer> i = new VskTachometer(scene_.get());
             bool const ok = i->initialize((d + "/tachometer.nyx").c_str(), {0, 0, 0}, 0.08, 0.08, {0, 3500},
                                           {-135, 135}, 0, 3500);
             return ok ? KbxRef<VskInstrument>(i.get()) : KbxRef<VskInstrument>();
         },
         [&](VskAircraft&, VskCombustionEngine& e) { e.omega_ = 2000 * per_rpm; }, 19.29},
        // 100 degrees Celsius of 40 to 120: three quarters of -60 to +60.
        {"oil temperature",
         [&](std::string const& d) {
             KbxRef<VskOilTempGauge> i = new VskOilTempGauge(scene_.get());
             // The limits are in kelvin and no angles are passed. (373.15 - 313.15) / 80 = 0.75 of
             // the range, and -60 + 0.75 * 120 = 30 degrees.
             bool const ok = i->initialize((d + "/oiltemp.nyx").c_str(), {0, 0, 0}, 0.08, 0.08, 313.15, 393.15);
             return ok ? KbxRef<VskInstrument>(i.get()) : KbxRef<VskInstrument>();
         },
         [](VskAircraft&, VskCombustionEngine& e) { e.oil_temperature_ = 373.15; }, 30},
    };
    KbxRef<NyxCamera> cam = camera(0, 0, 0.05);  // the 0.08 m face over 205 px
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const saved_dir = Vsk::data_dir;
        Vsk::data_dir = data.path();
        KbxRef<VskInstrument> gauge = c.make(dir);
        // Put back before the ASSERT, which would otherwise leave the test with the global still
        // naming the temporary directory.
        Vsk::data_dir = saved_dir;
        ASSERT_TRUE(gauge);
        scene_->root_->addChild(gauge.get());

        // Declared before the view that gets its address, so it is destroyed after it.
        VskAircraft aircraft;
        auto* engine = new VskCombustionEngine;
        aircraft.engine_ = engine;
        vttest::FakeFlightView view;
        view.addAircraft(&aircraft);
        std::vector<Pixel> rest, turned;
        // The order matters: updateGfx() moves the needle to the aircraft's present value, and
        // only then is the scene drawn and read. Pixel rows run from the bottom up.
        auto grab = [&](std::vector<Pixel>& out) {
            gauge->updateGfx(0.02, view);
            draw(cam.get());
            out.resize(static_cast<size_t>(width) * height);
            glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        };
        grab(rest);
        c.set(aircraft, *engine);
        grab(turned);
        EXPECT_EQ(glErrors(), 0u);

        // The needles are white or orange; the faces' marks are white but
        // stand still, and their green and red marks are neither.
        auto needle = [](Pixel const& p) {
            // Orange such as (255, 120, 0) passes by its middling green; pure red fails for too
            // little green, and pure green for its lack of red.
            return p[0] > 200 && ((p[1] > 200 && p[2] > 200) || (p[1] > 70 && p[1] < 160 && p[2] < 70));
        };
        double sx = 0, sy = 0;
        int count = 0;
        // Pixel indices 0 to 255 have their middle at 127.5. The window shows 0.1 m, so r_max is
        // 0.42 of the 0.08 m face: 86 px at a width of 256. Pixels within a quarter of that are
        // skipped too, as so near the centre they say little about direction.
        double const centre = (width - 1) / 2.0, r_max = 0.42 * 0.08 * width / 0.1;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                size_t const i = static_cast<size_t>(y) * width + x;
                if (!needle(turned[i]) || needle(rest[i])) continue;
                double const dx = x - centre, dy = y - centre, r = std::hypot(dx, dy);
                if (r < 0.25 * r_max || r > r_max) continue;
                // Adding unit vectors gives each pixel the same weight at any radius and has no
                // seam: directions of 179 and -179 degrees average to 180, not to 0.
                sx += dx / r;
                sy += dy / r;
                ++count;
            }
        // The gauges share one place at the origin, so this one has to go before the next is
        // drawn.
        scene_->root_->deleteChild(gauge.get());
        // Without needle pixels both sums stay 0 and atan2 would return 0, which looks like a real
        // angle.
        ASSERT_GT(count, 20);
        // Clockwise from the top of the screen (-z), as the pilot sees it.
        double angle = std::atan2(sx, sy) * Amx::rad_to_deg;
        if (angle > 180) angle -= 360;
        EXPECT_NEAR(angle, c.angle, 2.0);
    }
}

}  // namespace
