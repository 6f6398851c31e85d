// The sun sprite on llvmpipe: its square faces the sun at its distance, the
// sphere is as wide as the sprite's size, it shrinks as the sun climbs,
// draws tinted through its texture without writing depth, and refuses a
// texture it cannot read.

#include <GL/gl.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "GLTestSupport.h"
#include "NyxBlendFunc.h"
#include "NyxCamera.h"
#include "NyxColorAttribute.h"
#include "NyxDepthMask.h"
#include "NyxGroup.h"
#include "NyxImage.h"
#include "NyxImageTiffIO.h"
#include "NyxScene.h"
#include "TestSupport.h"
#include "VskSun.h"

namespace {

class VskSunTest : public vttest::GLContextTest {
protected:
    VskSunTest() {
        // A plain white texture, opaque: the sprite shows its tint.
        NyxImage white(std::vector<unsigned char>(8 * 8 * 4, 255), 8, 8, NyxImage::RGBA_32);
        NyxImageTiffIO writer(dir_.file("sun.tif").c_str());
        EXPECT_TRUE(white.save(writer));
        // Looking north from the origin, up is -z: a 90 degree square view.
        camera_->viewport_ = {0, 0, width, height};
        camera_->setPerspective(90, 1, 100, 30000);
        camera_->setLookAt(AmxPoint3f(0, 0, 0), AmxPoint3f(1, 0, 0), AmxVector3f(0, 0, -1));
    }

    void draw() {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene_.redraw(camera_.get());
    }

    vttest::TempDir dir_;
    NyxScene scene_;
    KbxRef<NyxCamera> camera_ = new NyxCamera;
};

TEST_F(VskSunTest, TheSquareFacesTheSunAtItsDistance) {
    KbxRef<VskSun> sun = new VskSun(&scene_);
    ASSERT_TRUE(sun->init(dir_.file("sun.tif").c_str(), 18900, 8000));
    sun->update(AmxVector3f(1, 0, 0), NyxColor4f(1, 1, 1, 1));
    AmxPoint3f const expected[4] = {
        {18900, 4000, 4000}, {18900, 4000, -4000}, {18900, -4000, -4000}, {18900, -4000, 4000}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(sun->corners_[i].x, expected[i].x) << i;
        EXPECT_FLOAT_EQ(sun->corners_[i].y, expected[i].y) << i;
        EXPECT_FLOAT_EQ(sun->corners_[i].z, expected[i].z) << i;
    }
    EXPECT_TRUE(sun->bsphere_dirty_);
    sun->recalcBSphere();
    EXPECT_FLOAT_EQ(sun->bs_center_.x, 18900);
    EXPECT_FLOAT_EQ(sun->bs_center_.y, 0);
    // The size, although the half diagonal is only 5657.
    EXPECT_FLOAT_EQ(sun->bs_radius_, 8000);

    // Read back: 4000 / 18900 of the half width each way from the centre.
    scene_.root_->addChild(sun.get());
    draw();
    EXPECT_EQ(glErrors(), 0u);
    int const c = width / 2, half = static_cast<int>(width / 2 * 4000.0 / 18900.0);  // 27
    EXPECT_EQ(readPixel(c, c)[0], 255);
    for (int d : {half - 2, -half + 1}) {
        EXPECT_EQ(readPixel(c + d, c)[1], 255) << d;
        EXPECT_EQ(readPixel(c, c + d)[1], 255) << d;
    }
    for (int d : {half + 2, -half - 3}) {
        EXPECT_EQ(readPixel(c + d, c)[1], 0) << d;
        EXPECT_EQ(readPixel(c, c + d)[1], 0) << d;
    }
    // No depth written where it drew: what comes later in front still shows.
    GLfloat depth = 0;
    glReadPixels(c, c, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_EQ(depth, 1.0f);
}

TEST_F(VskSunTest, TheSquareShrinksAsTheSunClimbs) {
    KbxRef<VskSun> sun = new VskSun(&scene_);
    ASSERT_TRUE(sun->init(dir_.file("sun.tif").c_str(), 18900, 8000));
    // 60 degrees up (z down): the side is half the size.
    float const s = std::sqrt(3.0f) / 2;
    sun->update(AmxVector3f(0.5f, 0, -s), NyxColor4f(1, 1, 1, 1));
    EXPECT_NEAR(sun->corners_[0].y - sun->corners_[2].y, 4000, 0.5);
    // At the zenith every corner is the centre.
    sun->update(AmxVector3f(0, 0, -1), NyxColor4f(1, 1, 1, 1));
    for (AmxPoint3f const& p : sun->corners_) {
        EXPECT_FLOAT_EQ(p.x, 0);
        EXPECT_FLOAT_EQ(p.y, 0);
        EXPECT_FLOAT_EQ(p.z, -18900);
    }
}

TEST_F(VskSunTest, DrawsTintedWithPremultipliedBlendingAndNoFog) {
    KbxRef<VskSun> sun = new VskSun(&scene_);
    ASSERT_TRUE(sun->init(dir_.file("sun.tif").c_str(), 18900, 8000));
    NyxState const& s = *sun->state_;
    EXPECT_TRUE(s.isEnabled(GL_BLEND));
    EXPECT_TRUE(s.isDisabled(GL_LIGHTING));
    EXPECT_TRUE(s.isDisabled(GL_FOG));
    EXPECT_TRUE(s.isEnabled(GL_DEPTH_TEST));
    auto const* blend = dynamic_cast<NyxBlendFunc const*>(s.getAttribute(NyxBlendFunc::Type()));
    ASSERT_NE(blend, nullptr);
    EXPECT_EQ(blend->source_, unsigned(GL_ONE));
    EXPECT_EQ(blend->destination_, unsigned(GL_ONE_MINUS_SRC_ALPHA));
    auto const* mask = dynamic_cast<NyxDepthMask const*>(s.getAttribute(NyxDepthMask::Type()));
    ASSERT_NE(mask, nullptr);
    EXPECT_FALSE(mask->flag_);
    ASSERT_FALSE(s.getTextureUnits().empty());
    EXPECT_TRUE(s.getTextureUnits()[0].isEnabled(GL_TEXTURE_2D));
    EXPECT_NE(s.getTextureUnits()[0].texture_, nullptr);

    sun->update(AmxVector3f(1, 0, 0), NyxColor4f(1, 0.5f, 0, 1));
    auto const* colour = dynamic_cast<NyxColorAttribute const*>(sun->state_->getAttribute(NyxColorAttribute::Type()));
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->color_, NyxColor4f(1, 0.5f, 0, 1));
    scene_.root_->addChild(sun.get());
    draw();
    auto const px = readPixel(width / 2, height / 2);
    EXPECT_EQ(px[0], 255);
    EXPECT_NEAR(px[1], 128, 1);
    EXPECT_EQ(px[2], 0);
}

TEST_F(VskSunTest, ARoundGlowMagnifiedDrawsAsTheWholeSquare) {
    // A soft disc, and the same with a faint texel in a corner: the first
    // draws through the polygon about its circle, the second as the whole
    // square. Away from that corner the pictures are the same.
    auto glow = [&](char const* name, bool corner) {
        int const n = 16;
        std::vector<unsigned char> px(n * n * 4, 0);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                float const r = std::hypot(x + 0.5f - n / 2.0f, y + 0.5f - n / 2.0f);
                auto const v = static_cast<unsigned char>(r < 6.5f ? 255 - 30 * r : 0);
                for (int k = 0; k < 4; ++k) px[size_t((y * n + x) * 4 + k)] = v;
            }
        if (corner)
            for (int k = 0; k < 4; ++k) px[size_t(k)] = 1;
        NyxImage image(px, n, n, NyxImage::RGBA_32);
        NyxImageTiffIO writer(dir_.file(name).c_str());
        EXPECT_TRUE(image.save(writer));
        return dir_.file(name);
    };
    std::vector<std::array<uint8_t, 4>> shots[2];
    int const c = width / 2, reach = 29;  // the square's half side is 27
    for (int k = 0; k < 2; ++k) {
        KbxRef<VskSun> sun = new VskSun(&scene_);
        ASSERT_TRUE(sun->init(glow(k ? "corner.tif" : "round.tif", k == 1).c_str(), 18900, 8000));
        sun->update(AmxVector3f(1, 0, 0), NyxColor4f(1, 1, 1, 1));
        scene_.root_->addChild(sun.get());
        draw();
        scene_.root_->deleteChild(sun.get());
        EXPECT_EQ(glErrors(), 0u);
        for (int y = c - reach; y <= c + reach; ++y)
            for (int x = c - reach; x <= c + reach; ++x)
                if (std::hypot(x - c, y - c) <= reach) shots[k].push_back(readPixel(x, y));
    }
    ASSERT_EQ(shots[0].size(), shots[1].size());
    int differ = 0, lit = 0;
    for (size_t i = 0; i < shots[0].size(); ++i) {
        differ += shots[0][i] != shots[1][i];
        lit += shots[0][i][0] > 0;
    }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(lit, 1000);
}

TEST_F(VskSunTest, FiltersBilinearOnlyWhileMagnified) {
    KbxRef<VskSun> sun = new VskSun(&scene_);
    ASSERT_TRUE(sun->init(dir_.file("sun.tif").c_str(), 18900, 8000));
    sun->update(AmxVector3f(1, 0, 0), NyxColor4f(1, 1, 1, 1));
    scene_.root_->addChild(sun.get());
    auto const* texture = sun->state_->getTextureUnits()[0].texture_.get();
    ASSERT_NE(texture, nullptr);
    // The 8 texels across over 55 pixels, then over 7 (the viewport's
    // height sets the scale).
    struct Case {
        int rows;
        std::uint32_t filter;
    } const cases[] = {{height, GL_LINEAR}, {32, GL_NEAREST_MIPMAP_LINEAR}, {height, GL_LINEAR}};
    for (Case const& k : cases) {
        camera_->viewport_ = {0, 0, width, k.rows};
        draw();
        EXPECT_EQ(texture->min_filter_, k.filter) << k.rows;
    }
}

TEST_F(VskSunTest, AnUnreadableTextureIsRefusedWithItsMessage) {
    std::string const garbage = dir_.write("garbage.tif", "not a TIFF file at all");
    for (std::string const& path :
         {dir_.file("missing.tif"), garbage, dir_.file("sun.xyz")}) {
        SCOPED_TRACE(path);
        KbxRef<VskSun> sun = new VskSun(&scene_);
        vttest::StderrCapture err;
        EXPECT_FALSE(sun->init(path.c_str(), 18900, 8000));
        EXPECT_NE(err.text().find("Failed to load sun texture: " + path + "\n"), std::string::npos);
        // Still a valid node: it can be updated without harm.
        sun->update(AmxVector3f(1, 0, 0), NyxColor4f(1, 1, 1, 1));
        EXPECT_FLOAT_EQ(sun->corners_[0].x, 18900);
    }
}

TEST(VskSunColourTest, EachChannelIsBrightenedByHalfAndHeld) {
    struct Case {
        NyxColor4f sky, sprite;
    } const cases[] = {
        {{0.3f, 0.05f, 0.0f, 1.0f}, {0.8f, 0.55f, 0.5f, 1.0f}},  // a dark red evening sun stays bright
        {{0.9f, 0.8f, 0.6f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}},
        {{-0.7f, 0.2f, 0.1f, 1.5f}, {0.0f, 0.7f, 0.6f, 1.0f}},  // held to 0..1, alpha not brightened
        {{0.0f, 0.0f, 0.0f, 0.25f}, {0.5f, 0.5f, 0.5f, 0.25f}},
    };
    for (Case const& c : cases) {
        NyxColor4f const out = VskSun::spriteColor(c.sky);
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(out[i], c.sprite[i]) << c.sky.r << " channel " << i;
    }
}

}  // namespace
