// The dome drawn on the software renderer from its centre: the picture
// shows the model's colours where the view looks, blue deepening upward,
// the skirt below the horizon, and the dome stays behind everything else
// (no depth test, no depth writes) whatever lighting and fog are on.

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "GLTestSupport.h"
#include "NyxCamera.h"
#include "NyxGL.h"
#include "NyxScene.h"
#include "TzxSky.h"

namespace {

constexpr double pi = std::numbers::pi;

class TzxSkyDrawTest : public vttest::GLContextTest {
protected:
    void SetUp() override {
        vttest::GLContextTest::SetUp();
        NyxGL::initExtensions();
    }

    // Looking north from the dome's centre, level, 90 degrees wide; up is
    // the zenith (-z).
    void look(NyxCamera& camera) {
        camera.viewport_ = {0, 0, width, height};
        camera.setPerspective(90, 1, 1, 1000);
        camera.setLookAt(0, 0, 0, 1, 0, 0, 0, 0, -1);
    }

    // The view direction through the centre of pixel (x, y), north-east-down.
    static AmxVector3d direction(int x, int y) {
        double const u = (x + 0.5) / (width / 2.0) - 1, v = (y + 0.5) / (height / 2.0) - 1;
        return AmxVector3d(1, u, -v);
    }

    // The colour the sky has in that direction: the model there, with the
    // dome's gamma and light scale.
    static std::array<double, 3> expected(TzxSky const& sky, AmxVector3d const& d) {
        double const theta = std::acos(-d.z / d.length());
        double const phi = std::atan2(d.y, d.x) + pi;
        NyxColor4f const c = sky.calcColor(float(theta), float(phi));
        std::array<double, 3> out{};
        for (int i = 0; i < 3; ++i)
            out[size_t(i)] =
                255 * sky.lightScale() * std::clamp(std::pow(std::max(double(c[i]), 0.0), 1 / sky.gamma_), 0.0, 1.0);
        return out;
    }

    NyxScene scene_;
};

TEST_F(TzxSkyDrawTest, ShowsTheModelsGradientBehindEverything) {
    TzxSky sky(&scene_, 64, 32, 100.0);
    sky.setTurbidity(2.5);
    // The sun low behind the viewer's right shoulder: the view is smooth.
    sky.setSunPosition(-40, 25);
    scene_.root_->addChild(sky.getSkyGroup());

    // Whatever was on before: depth test against a nearer depth, lighting
    // without lights, and thick red fog. The dome ignores all three.
    scene_.context_.makeCurrent();
    glClearColor(0, 0, 0, 1);
    glClearDepth(0.5);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDepthFunc(GL_LESS);
    scene_.context_.enable(GL_DEPTH_TEST);
    scene_.context_.enable(GL_LIGHTING);
    float const red[4] = {1, 0, 0, 1};
    glFogfv(GL_FOG_COLOR, red);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_START, 0);
    glFogf(GL_FOG_END, 1);
    scene_.context_.enable(GL_FOG);

    KbxRef<NyxCamera> camera = new NyxCamera;  // the render traversal holds it
    look(*camera);
    scene_.redraw(camera.get());
    glFinish();
    EXPECT_EQ(glErrors(), 0u);

    // Above the horizon: the model's colour where each pixel looks, within
    // what interpolation across the dome's facets allows.
    for (int y = height / 2 + 4; y < height; y += 12)
        for (int x = 4; x < width; x += 24) {
            auto const want = expected(sky, direction(x, y));
            auto const got = readPixel(x, y);
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[size_t(i)], want[size_t(i)], 6.0) << x << "," << y << " " << i;
        }

    // Up the middle column the blue deepens: less red for the blue.
    auto blueness = [&](int y) {
        auto const p = readPixel(width / 2, y);
        return double(p[2]) / std::max(1, int(p[0]));
    };
    double previous = 0;
    for (int y = height / 2 + 2; y < height; y += 25) {
        double const b = blueness(y);
        EXPECT_GT(b, previous) << y;
        previous = b;
    }
    auto const top = readPixel(width / 2, height - 1);
    EXPECT_GT(top[2], top[0] + 40);

    // Below the horizon the skirt repeats the horizon's colour.
    auto const horizon = readPixel(width / 2, height / 2 + 1);
    auto const below = readPixel(width / 2, height / 4);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(below[size_t(i)], horizon[size_t(i)], 3) << i;

    // No depth was written.
    float depth = 0;
    glReadPixels(width / 2, height / 2, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_FLOAT_EQ(depth, 0.5f);
}

TEST_F(TzxSkyDrawTest, NightIsDarker) {
    TzxSky sky(&scene_, 32, 16, 100.0);
    scene_.root_->addChild(sky.getSkyGroup());
    KbxRef<NyxCamera> camera = new NyxCamera;
    look(*camera);
    int brightness[2] = {};
    double const elevations[2] = {20, -15};
    for (int k = 0; k < 2; ++k) {
        sky.setSunPosition(0, elevations[k]);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene_.redraw(camera.get());
        glFinish();
        auto const p = readPixel(width / 2, 3 * height / 4);
        brightness[k] = p[0] + p[1] + p[2];
    }
    EXPECT_GT(brightness[1], 0);
    EXPECT_LT(brightness[1], brightness[0] * 0.6);
}

}  // namespace
