// What the flight lays over the whole window, read back from llvmpipe: the
// pilot's black-out and red-out, the glare of the sun in view and the
// loading screen fading out after the first frame.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <memory>
#include <string>

#include "GLTestSupport.h"
#include "LogCapture.h"
#include "NyxContext.h"
#include "NyxFontManager.h"
#include "NyxGL.h"
#include "VskAircraft.h"
#include "VskApplication.h"
#include "VskDataDir.h"
#include "VskHumanPilot.h"
#include "flight/VskFlightModule.h"

namespace {

// Checks the full-window overlays of the flight module by drawing each one over a buffer cleared
// to a known grey and reading pixels back. The tests set the module's own fields, call one draw
// method and compare the blended colour with a worked value. SetUp and TearDown save and restore
// the global options and data directory, which outlive the fixture. A clear has to come before
// each measured draw, because the overlays blend with what the buffer already holds.
class VskFlightVisionTest : public vttest::GLContextTest {
protected:
    void SetUp() override {
        vttest::GLContextTest::SetUp();
        saved_opts_ = VskApplication::opts_;
        saved_dir_ = Vsk::data_dir;
        Vsk::data_dir = VT_TEST_DATA_DIR;
        flight_.resizeEvent(width, height);
    }
    void TearDown() override {
        // Runs ahead of the base TearDown, so that the fonts are dropped while the fixture's GL
        // context is still there.
        NyxFontManager::cleanup();
        Vsk::data_dir = saved_dir_;
        VskApplication::opts_ = saved_opts_;
        vttest::GLContextTest::TearDown();
    }
    static void clearTo(float grey) {
        glClearColor(grey, grey, grey, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    static std::array<uint8_t, 4> middle() {
        glFinish();
        return readPixel(width / 2, height / 2);
    }
    NyxContext context_;
    VskOptions saved_opts_;
    std::string saved_dir_;
    VskFlightModule flight_{nullptr};
};

TEST_F(VskFlightVisionTest, BlackOutDarkensAndRedOutReddensTheWholeWindow) {
    VskApplication::opts_.g_effects = true;
    VskHumanPilot pilot;
    auto aircraft = std::make_unique<VskAircraft>();
    aircraft->human_pilot_ = &pilot;
    flight_.curr_aircraft_ = aircraft.get();
    struct {
        // Positive levels scale all three channels by 1 - level, negative ones only green and blue
        // by 1 - |level|, with the strength capped at 1: -0.3 gives 255 * 0.7 = 178. At 0.01
        // nothing may be drawn, since 255 * 0.99 = 252 would already miss the tolerance of 2.
        double level;
        int r, g, b;  // over white
    } const cases[] = {
        {0.5, 128, 128, 128}, {1.2, 0, 0, 0}, {-0.3, 255, 178, 178}, {-2.0, 255, 0, 0},
        {0.01, 255, 255, 255}, {-0.01, 255, 255, 255}, {0.0, 255, 255, 255},
    };
    for (auto const& c : cases) {
        pilot.blackout_level_ = c.level;
        clearTo(1.0f);
        flight_.drawVisionEffect();
        auto const p = middle();
        EXPECT_NEAR(p[0], c.r, 2) << c.level;
        EXPECT_NEAR(p[1], c.g, 2) << c.level;
        EXPECT_NEAR(p[2], c.b, 2) << c.level;
        // Corners too: the quad covers the window.
        EXPECT_EQ(readPixel(0, 0)[1], p[1]) << c.level;
        EXPECT_EQ(readPixel(width - 1, height - 1)[1], p[1]) << c.level;
    }
    // Without g-effects the pilot's vision is not shown.
    VskApplication::opts_.g_effects = false;
    // Level 1.0 would turn the window black if it were drawn, so a white pixel proves that the
    // option was obeyed.
    pilot.blackout_level_ = 1.0;
    clearTo(1.0f);
    flight_.drawVisionEffect();
    EXPECT_EQ(middle()[0], 255);
    // flight_ is a fixture member and outlives both locals, so the links to them are cut before
    // they go out of scope.
    aircraft->human_pilot_ = nullptr;
    flight_.curr_aircraft_ = nullptr;
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(VskFlightVisionTest, GlareGrowsFromSeventyPercentToHalfWhiteStraightAtTheSun) {
    VskApplication::opts_.sun_glare = true;
    flight_.sky_.setSunPosition(120.0, 30.0);
    AmxVector3d const s = flight_.sky_.getSunVector();
    // A unit vector at right angles to the sun's.
    AmxVector3d p(-s.y, s.x, 0.0);
    double const n = std::sqrt(p.x * p.x + p.y * p.y);
    p = AmxVector3d(p.x / n, p.y / n, 0.0);
    struct {
        float strength;
        double c;  // cosine between the view and the sun
        // The grey is 255 * strength * 0.5 * (c - 0.7) / 0.3, and 0 below 0.7: full strength at
        // 0.85 gives 255 * 0.25 = 64.
        int grey;  // over black
    } const cases[] = {
        {1.0f, 1.0, 128}, {1.0f, 0.85, 64}, {0.5f, 1.0, 64}, {1.0f, 0.69, 0}, {1.0f, -1.0, 0}, {0.0f, 1.0, 0},
    };
    for (auto const& c : cases) {
        flight_.sun_factor_ = c.strength;
        // q is the sine of the angle, so c * s + q * p keeps length 1 and its dot product with the
        // sun vector is c; for c = 0.85, q is about 0.527.
        double const q = std::sqrt(1.0 - c.c * c.c);
        flight_.view_dir_ = AmxVector3d(c.c * s.x + q * p.x, c.c * s.y + q * p.y, c.c * s.z + q * p.z);
        clearTo(0.0f);
        flight_.drawSunGlare();
        auto const px = middle();
        EXPECT_NEAR(px[0], c.grey, 2) << c.strength << " at " << c.c;
        EXPECT_EQ(px[0], px[2]) << "white";
    }
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(VskFlightVisionTest, LoadingScreenFadesOverTwoSecondsAfterTheFirstFrame) {
    flight_.initHUD();
    // The loading screen's blue at its opacity over black, at a corner.
    auto corner = [] {
        glFinish();
        return readPixel(2, 2);
    };
    clearTo(0.0f);
    // The call made with first_frame_ set fixes the start of the fade, so the later times count
    // from 1000.0.
    flight_.first_frame_ = true;
    flight_.drawLoadingFade(1000.0);
    EXPECT_FLOAT_EQ(flight_.loading_alpha_, 1.0f);
    EXPECT_NEAR(corner()[2], 196, 2);

    flight_.first_frame_ = false;
    struct {
        double now;
        // Alpha falls by half per second: 0.5 s after the start it is 1 - 0.5 / 2 = 0.75, and blue
        // is 196 * 0.75 = 147.
        float alpha;
        int blue;
    } const cases[] = {{1000.5, 0.75f, 147}, {1001.5, 0.25f, 49}};
    for (auto const& c : cases) {
        clearTo(0.0f);
        flight_.drawLoadingFade(c.now);
        EXPECT_FLOAT_EQ(flight_.loading_alpha_, c.alpha) << c.now;
        EXPECT_NEAR(corner()[2], c.blue, 2) << c.now;
    }
    // Gone for good: one last unseen frame, then nothing.
    LogCapture log(Kbx::LOG_INFO);
    // By now 1 - 2.2 / 2 would be -0.1, so the exact 0 expected next also checks the lower bound.
    flight_.drawLoadingFade(1002.2);
    EXPECT_EQ(flight_.loading_alpha_, 0.0f);
    flight_.drawLoadingFade(1002.3);
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"Loading screen faded out"}));
    clearTo(0.0f);
    flight_.drawLoadingFade(1010.0);
    EXPECT_EQ(corner()[2], 0);
    EXPECT_EQ(glErrors(), 0u);
}

}  // namespace
