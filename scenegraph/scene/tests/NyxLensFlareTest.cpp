// The lens flare on llvmpipe: its strength follows where the light projects
// to (full near the centre, fading past the screen edge, gone behind the
// eye), its sprites sit on the line through the centre, and the node is
// never culled. Untextured sprites on black show the strength as grey.

#include <GL/gl.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "NyxCamera.h"
#include "NyxImage.h"
#include "NyxImageIO.h"
#include "NyxImageTiffIO.h"
#include "NyxLensFlare.h"
#include "NyxTexture2D.h"
#include "SceneGLTest.h"
#include "TestSupport.h"

namespace {

class NyxLensFlareTest : public scenetest::SceneGLTest {
protected:
    void SetUp() override {
        scenetest::SceneGLTest::SetUp();
        camera_ = new NyxCamera;
        camera_->viewport_ = {0, 0, width, height};
        // 90 degrees, square: an eye-space point (x, y, -1) projects to (x, y).
        camera_->setPerspective(90, 1, 1, 1000);
        flare_ = new NyxLensFlare(&scene_);
        scene_.root_->addChild(flare_.get());
    }

    // The light where it projects to (sx, sy), depth ahead of the eye.
    void placeLight(float sx, float sy, float depth = 10) {
        flare_->light_position_ = AmxPoint3f(sx * depth, sy * depth, -depth);
    }

    // Grey level of the pixel at device position (x, y).
    int grey(float x, float y) {
        return readPixel(int((x + 1) * 0.5f * width), int((y + 1) * 0.5f * height))[0];
    }

    void draw() {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene_.redraw(camera_.get());
    }

    KbxRef<NyxCamera> camera_;
    KbxRef<NyxLensFlare> flare_;
};

TEST_F(NyxLensFlareTest, BrightnessFollowsTheLightsProjection) {
    struct Case {
        float sx, sy, depth, brightness;
    } const cases[] = {
        {0, 0, 10, 1},        // at the centre
        {1.2f, 0, 10, 1},     // just past the edge: still full
        {1.45f, 0, 10, 0.5f}, // half way through the fade
        {0, -1.45f, 50, 0.5f},
        {1.7f, 0, 10, 0},     // the fade ends
        {1.8f, 0, 10, 0},
        {0, 0, -10, 0},       // behind the eye
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sx << ", " << c.sy << " at " << c.depth);
        placeLight(c.sx, c.sy, c.depth);
        float sx, sy;
        EXPECT_NEAR(flare_->brightness(*camera_, camera_->view_matrix_, sx, sy), c.brightness, 1e-4);
    }
}

TEST_F(NyxLensFlareTest, DrawsSpritesWithTheirStrengthAlongTheLine) {
    flare_->addFlare(nullptr, 0.25f, 0, 1);       // at the centre
    flare_->addFlare(nullptr, 0.25f, -0.5f, 0.5f); // opposite, half as far, half as bright
    placeLight(0.8f, 0);
    draw();
    EXPECT_EQ(glErrors(), 0u);
    EXPECT_GE(grey(0, 0), 254);
    EXPECT_NEAR(grey(-0.4f, 0), 128, 2);
    EXPECT_EQ(grey(0.4f, 0), 0);
    EXPECT_EQ(grey(0.8f, 0), 0);

    // Half way through the fade every sprite is drawn at half strength.
    placeLight(1.45f, 0);
    draw();
    EXPECT_NEAR(grey(0, 0), 128, 2);

    for (float sx : {1.8f, 0.0f}) {
        placeLight(sx, 0, sx == 0 ? -10 : 10);  // beyond the fade, behind the eye
        draw();
        EXPECT_EQ(grey(0, 0), 0) << sx;
    }
}

TEST_F(NyxLensFlareTest, ATextureWithoutAnImageDrawsNothing) {
    // No reader at all, and a reader whose file is missing: neither may fall
    // back to an untextured (bright) square.
    KbxRef<NyxTexture2D> bare = new NyxTexture2D(&scene_.texture_manager_, NyxImage::MONO_8);
    KbxRef<NyxTexture2D> missing = new NyxTexture2D(&scene_.texture_manager_, NyxImage::MONO_8);
    missing->setImageReader(NyxImageIO::create("/nonexistent/flare1.tif", nullptr));
    ASSERT_NE(missing->getImageReader(), nullptr);
    flare_->addFlare(bare.get(), 0.25f, 0, 1);
    flare_->addFlare(missing.get(), 0.25f, 0.5f, 1);
    flare_->addFlare(nullptr, 0.25f, -0.5f, 1);  // the untextured one still draws
    placeLight(0.8f, 0);
    draw();
    EXPECT_EQ(glErrors(), 0u);
    EXPECT_EQ(grey(0, 0), 0);
    EXPECT_EQ(grey(0.4f, 0), 0);
    EXPECT_GE(grey(-0.4f, 0), 254);
}

TEST_F(NyxLensFlareTest, SpritesOfOneTextureKeepTheirOwnStrengths) {
    // Drawn together, the sprites of a texture still take each its own
    // strength, and the untextured one between them its own state.
    vttest::TempDir dir;
    NyxImage white(std::vector<unsigned char>(8 * 8, 255), 8, 8, NyxImage::MONO_8);
    NyxImageTiffIO writer(dir.file("white.tif").c_str());
    ASSERT_TRUE(white.save(writer));
    KbxRef<NyxTexture2D> texture = new NyxTexture2D(&scene_.texture_manager_, NyxImage::MONO_8);
    texture->setImageReader(NyxImageIO::create(dir.file("white.tif").c_str(), nullptr));
    flare_->addFlare(texture.get(), 0.25f, 0, 1);
    flare_->addFlare(nullptr, 0.25f, -0.5f, 0.25f);
    flare_->addFlare(texture.get(), 0.25f, 0.5f, 0.5f);
    placeLight(0.8f, 0);
    draw();
    EXPECT_EQ(glErrors(), 0u);
    EXPECT_GE(grey(0, 0), 254);
    EXPECT_NEAR(grey(-0.4f, 0), 64, 2);
    EXPECT_NEAR(grey(0.4f, 0), 128, 2);
}

TEST_F(NyxLensFlareTest, ASpriteDrawnAboutItsImageShowsAllOfIt) {
    // A soft blob off the centre, and the same with a faint texel in a
    // corner, which leaves the whole square to be drawn. Magnified and
    // minified, the colours agree away from that corner (alpha, which no
    // frame read-back keeps, is left where the square is black).
    vttest::TempDir dir;
    auto image = [&](char const* name, bool corner) {
        int const n = 64;
        std::vector<unsigned char> px(n * n, 0);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                float const r = std::hypot(x + 0.5f - 40, y + 0.5f - 28);
                if (r < 9) px[size_t(y * n + x)] = static_cast<unsigned char>(250 - 25 * r);
            }
        if (corner) px[0] = 1;
        NyxImage mono(px, n, n, NyxImage::MONO_8);
        NyxImageTiffIO writer(dir.file(name).c_str());
        EXPECT_TRUE(mono.save(writer));
        KbxRef<NyxTexture2D> texture = new NyxTexture2D(&scene_.texture_manager_, NyxImage::MONO_8);
        texture->setImageReader(NyxImageIO::create(dir.file(name).c_str(), nullptr));
        return texture;
    };
    KbxRef<NyxTexture2D> const textures[2] = {image("blob.tif", false), image("corner.tif", true)};
    placeLight(0, 0);
    for (float size : {3.0f, 1.0f}) {  // 154 and 51 pixels across
        SCOPED_TRACE(size);
        std::vector<std::array<uint8_t, 4>> shots[2];
        int const corner = int(width / 2 - 0.2f * size * width / 2);
        for (int k = 0; k < 2; ++k) {
            flare_->sprites_.clear();
            flare_->addFlare(textures[k].get(), size, 0, 1);
            draw();
            EXPECT_EQ(glErrors(), 0u);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    if (x > corner + 8 || y > corner + 8) shots[k].push_back(readPixel(x, y));
        }
        int differ = 0, lit = 0;
        for (size_t i = 0; i < shots[0].size(); ++i) {
            for (int k = 0; k < 3; ++k) differ += shots[0][i][size_t(k)] != shots[1][i][size_t(k)];
            lit += shots[0][i][0] > 0;
        }
        EXPECT_EQ(differ, 0);
        EXPECT_GT(lit, size > 2 ? 1000 : 100);
    }
}

TEST_F(NyxLensFlareTest, SpritesAreSquareOnScreenAndRestoreTheMatrices) {
    // A wide viewport: half width 0.2 / aspect, so 1 device unit in height
    // and 1 / aspect in width cover the same pixels.
    camera_->viewport_ = {0, 0, width, height / 2};
    flare_->addFlare(nullptr, 1, 0, 1);
    placeLight(0, 0);
    draw();
    // Half height 0.2 of 128 rows = 12.8 pixels; half width the same count.
    int lit_x = 0, lit_y = 0;
    for (int x = 0; x < width; ++x) lit_x += readPixel(x, height / 4)[0] > 128;
    for (int y = 0; y < height / 2; ++y) lit_y += readPixel(width / 2, y)[0] > 128;
    EXPECT_NEAR(lit_x, lit_y, 1);
    EXPECT_NEAR(lit_y, 26, 1);

    GLint depth = 0;
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 1);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 1);
}

TEST_F(NyxLensFlareTest, SphereNeverExcludesTheNode) {
    flare_->invalidateBSphere();
    flare_->recalcBSphere();
    EXPECT_EQ(flare_->bs_radius_, FLT_MAX);
    EXPECT_FALSE(flare_->bsphere_dirty_);
    // The node's origin is the eye, where any finite sphere would be culled.
    flare_->addFlare(nullptr, 0.25f, 0, 1);
    placeLight(0, 0, 900);
    draw();
    EXPECT_GE(grey(0, 0), 254);
    // Hidden by its owner: nothing.
    flare_->hidden_ = true;
    draw();
    EXPECT_EQ(grey(0, 0), 0);
}

}  // namespace
