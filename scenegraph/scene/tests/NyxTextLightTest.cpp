// Text labels drawn with FTGL and the data directory's fonts, and light
// sources placed in eye space.

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "GLTestSupport.h"
#include "NyxCamera.h"
#include "NyxContext.h"
#include "NyxGroup.h"
#include "NyxLightSource.h"
#include "NyxNodeVisitor.h"
#include "NyxScene.h"
#include "NyxTextLabel.h"

namespace {

// Draws labels straight through their redraw, reads the window back and compares the box of bright
// pixels with the expected anchor point. The sphere and distance checks work on numbers alone. The
// light tests call place with a hand-made transform, or let a whole scene redraw do it, then ask
// GL for the stored position. A current GL context from the fixture's SetUp has to exist before
// fonts, labels or lights are used here.
std::string const arial = std::string(VT_TEST_DATA_DIR) + "/fonts/arial.ttf";

// The box of the lit pixels: x0, y0, x1, y1; x0 > x1 when none.
std::array<int, 4> litBox() {
    // The box starts inverted, minima beyond the window and maxima at -1, so the first lit pixel
    // sets all four values and a blank window leaves x0 > x1.
    std::array<int, 4> box{1 << 20, 1 << 20, -1, -1};
    std::vector<unsigned char> rgba(4 * 256 * 256);
    // glReadPixels returns the bottom row first, so y grows upward as in the projection. Red alone
    // is tested afterwards, which suffices for white text on black.
    glReadPixels(0, 0, 256, 256, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            if (rgba[4 * (y * 256 + x)] > 128) {
                box[0] = std::min(box[0], x), box[1] = std::min(box[1], y);
                box[2] = std::max(box[2], x), box[3] = std::max(box[3], y);
            }
    return box;
}

class NyxTextLabelTest : public vttest::GLContextTest {
protected:
    void SetUp() override {
        vttest::GLContextTest::SetUp();
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // One unit is one pixel, so label offsets compare directly with pixel coordinates; the
        // translation below puts the label's origin at pixel (128, 128).
        glOrtho(0, width, 0, height, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(128, 128, 0);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glColor4f(1, 1, 1, 1);
    }
    // The modelview is not reset between calls. Tests that draw repeatedly therefore rely on
    // redraw leaving the matrix as it found it, or later boxes would drift from 128.
    std::array<int, 4> draw(NyxTextLabel& label) {
        glClear(GL_COLOR_BUFFER_BIT);
        label.redraw(camera_, AmxTransform3f());
        return litBox();
    }
    NyxScene scene_;
    NyxCamera camera_;
};

TEST_F(NyxTextLabelTest, AlignmentPlacesTheTextBoxAroundTheOrigin) {
    KbxRef<NyxFont> font = new NyxFont(arial, 40, NyxFont::TEXTURE);
    ASSERT_TRUE(font->isLoaded()) << arial;
    KbxRef<NyxTextLabel> label = new NyxTextLabel(&scene_, "HHH", font.get());
    EXPECT_EQ(label->name_, "(Text Label)");
    EXPECT_EQ(label->getType(), NyxRenderNode::Type());

    auto centred = draw(*label);
    // Must come before the midpoint checks: with no ink, the box is inverted and its midpoint
    // means nothing.
    ASSERT_LE(centred[0], centred[2]);
    EXPECT_NEAR((centred[0] + centred[2]) / 2.0, 128, 3);
    EXPECT_NEAR((centred[1] + centred[3]) / 2.0, 128, 3);

    // The offsets are the box's width and height, so the glyphs' side
    // bearing shifts the ink by a few pixels.
    label->h_align_ = 1, label->v_align_ = 2;  // upper right corner at the origin
    auto upper_right = draw(*label);
    EXPECT_NEAR(upper_right[2], 128, 4);
    EXPECT_NEAR(upper_right[3], 128, 4);
    // The ink must also reach well left of the origin, so a sliver of text at the corner does not
    // pass.
    EXPECT_LT(upper_right[0], 100);

    label->h_align_ = 0, label->v_align_ = 0;  // lower left
    auto lower_left = draw(*label);
    EXPECT_GE(lower_left[0], 128);
    EXPECT_GE(lower_left[1], 127);
    EXPECT_LT(lower_left[0], 136);

    // A bitmap font ignores the alignment and starts at the origin.
    KbxRef<NyxFont> bitmap = new NyxFont(arial, 40, NyxFont::BITMAP);
    // This label keeps the default alignment, which centred the textured one; were it applied
    // here, the ink would begin well left of 128.
    KbxRef<NyxTextLabel> plain = new NyxTextLabel(&scene_, "HHH", bitmap.get());
    auto at_origin = draw(*plain);
    EXPECT_GE(at_origin[0], 128);
    EXPECT_LT(at_origin[0], 136);
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(NyxTextLabelTest, SphereOfTheBoxAndDistanceLimit) {
    KbxRef<NyxFont> font = new NyxFont(arial, 40, NyxFont::POLYGON);
    ASSERT_TRUE(font->isLoaded());
    KbxRef<NyxTextLabel> label = new NyxTextLabel(&scene_, "Wide label", font.get());
    float box[6];
    font->getBBox(label->text_, box);
    // The sides are cut to whole units before halving: a width of 101.7 gives 101, then 50.5. The
    // sphere is compared exactly, so the order matters.
    float const hw = std::trunc(box[3] - box[0]) / 2, hh = std::trunc(box[4] - box[1]) / 2;
    // Makes the width the larger side, so the radius check below shows that the larger half side
    // is taken, not the half diagonal.
    ASSERT_GT(hw, hh);
    KbxRef<NyxGroup> parent = new NyxGroup(&scene_);
    parent->addChild(label.get());
    // The label's own sphere is brought up to date by its parent's recalculation.
    parent->recalcBSphere();
    EXPECT_EQ(label->bs_center_, AmxPoint3f(hw, hh, 0));
    EXPECT_EQ(label->bs_radius_, hw);

    label->max_distance_ = 500;
    AmxTransform3f at;
    // 300 and 400 give a distance of exactly 500, so the limit is inclusive; at -401 it is about
    // 500.8 and fails.
    at.setTranslate(300, 0, -400);
    EXPECT_TRUE(label->isWithinDistance(at));
    at.setTranslate(300, 0, -401);
    EXPECT_FALSE(label->isWithinDistance(at));

    // Without a font or a face: nothing drawn, an empty sphere.
    KbxRef<NyxTextLabel> bare = new NyxTextLabel(&scene_, "x", nullptr);
    bare->redraw(camera_, AmxTransform3f());
    bare->recalcBSphere();
    EXPECT_EQ(bare->bs_radius_, 0);
    KbxRef<NyxFont> missing = new NyxFont("/nonexistent/font.ttf", 12, NyxFont::TEXTURE);
    EXPECT_FALSE(missing->isLoaded());
}

class NyxLightSourceTest : public vttest::GLContextTest {};

TEST_F(NyxLightSourceTest, PositionsGoToEyeSpaceOnTheirUnit) {
    NyxScene scene;
    NyxContext context;
    KbxRef<NyxLightSource> sun = new NyxLightSource(&scene);
    EXPECT_FALSE(sun->bsphere_dirty_);
    EXPECT_TRUE(sun->light_);
    sun->position_[2] = 1;  // along the node's z
    AmxTransform3f turn;
    // A quarter turn about x takes (0, 0, 1) to (0, -1, 0), the direction expected below.
    turn.rotateX(static_cast<float>(M_PI / 2));
    turn.m_[12] = 50;  // a direction ignores the translation
    sun->place(turn, context);
    EXPECT_NEAR(sun->light_->position_[1], -1, 1e-6);
    EXPECT_NEAR(sun->light_->position_[2], 0, 1e-6);
    EXPECT_EQ(sun->light_->position_[3], 0);
    ASSERT_EQ(context.lights().size(), 1u);
    float gl[4];
    // GL multiplies a light position by the modelview when it is set and returns the eye-space
    // result, so this shows the transform was applied just once.
    glGetLightfv(GL_LIGHT0, GL_POSITION, gl);
    EXPECT_NEAR(gl[1], -1, 1e-6);

    // Any w > 0 makes (x, y, z) a point; w is not a divisor.
    KbxRef<NyxLightSource> lamp = new NyxLightSource(&scene, new NyxLight);
    AmxTransform3f move;
    move.setTranslate(0, 0, -10);
    // With w = 2, a plain homogeneous product would give (1, 0, -20, 2), which is the point (0.5,
    // 0, -10); x must stay 1 instead.
    for (float w : {1.0f, 2.0f, 0.5f}) {
        lamp->position_[0] = 1, lamp->position_[3] = w;
        lamp->place(move, context);
        EXPECT_FLOAT_EQ(lamp->light_->position_[0], 1) << w;
        EXPECT_FLOAT_EQ(lamp->light_->position_[2], -10) << w;
        EXPECT_EQ(lamp->light_->position_[3], 1) << w;
        // The sun already holds unit 0 in this context, so the lamp is on unit 1.
        glGetLightfv(GL_LIGHT1, GL_POSITION, gl);
        EXPECT_FLOAT_EQ(gl[0], 1) << w;
        EXPECT_FLOAT_EQ(gl[2], -10) << w;
        EXPECT_EQ(gl[3], 1) << w;
    }
    sun->place(move, context);  // keeps its unit
    EXPECT_EQ(context.lights().size(), 2u);
    EXPECT_TRUE(glIsEnabled(GL_LIGHT1));
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(NyxLightSourceTest, TheDrawingPlacesAPointLightAtItsXyz) {
    // Drawn under a transform, with w = 4: GL holds the point (2, 3, -5),
    // not a quarter of it.
    NyxScene scene;
    KbxRef<NyxLightSource> lamp = new NyxLightSource(&scene);
    lamp->position_[0] = 2, lamp->position_[1] = 3, lamp->position_[2] = 0, lamp->position_[3] = 4;
    AmxTransform3f move;
    move.setTranslate(0, 0, -5);
    KbxRef<NyxTransform> place = new NyxTransform(&scene, move);
    place->addChild(lamp.get());
    scene.root_->addChild(place.get());
    KbxRef<NyxCamera> camera = new NyxCamera;
    camera->viewport_ = {0, 0, width, height};
    camera->setPerspective(60, 1, 1, 100);
    // An eye at the origin looking down -z with y up gives an identity view, so the expected
    // position is just (2, 3, 0) moved by -5 in z.
    camera->setLookAt(0, 0, 0, 0, 0, -1, 0, 1, 0);
    scene.redraw(camera.get());
    float gl[4];
    glGetLightfv(GL_LIGHT0, GL_POSITION, gl);
    EXPECT_NEAR(gl[0], 2, 1e-5);
    EXPECT_NEAR(gl[1], 3, 1e-5);
    EXPECT_NEAR(gl[2], -5, 1e-5);
    EXPECT_EQ(gl[3], 1);
    EXPECT_EQ(glErrors(), 0u);
}

}  // namespace
