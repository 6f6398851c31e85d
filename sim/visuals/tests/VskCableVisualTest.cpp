// The picture of a rope or cable: the points handed over, the parachute at
// a winch cable's free end (closed on the glider, open once free, turned
// toward the winch), the line as drawn, and the scene left with its owner.

#include <GL/gl.h>

#include <cmath>

#include <gtest/gtest.h>

#include "GLTestSupport.h"
#include "NyxCamera.h"
#include "NyxGroup.h"
#include "NyxScene.h"
#include "NyxTransform.h"
#include "VskCableVisual.h"

namespace {

TEST(VskCableVisual, TakesTheCountedPointsOnly) {
    NyxScene scene;
    VskCableVisual visual(&scene);
    std::vector<AmxPoint3f> const points = {{0, 0, 0}, {10, 0, 0}, {20, 0, 2}, {99, 99, 99}};
    visual.updateLine(points, 3);
    ASSERT_EQ(visual.line_->points_.size(), 3u);
    EXPECT_FLOAT_EQ(visual.line_->points_[2].z, 2.0f);
    visual.line_->recalcBSphere();
    EXPECT_NEAR(visual.line_->bs_center_.x, 10.0f, 1e-5);
    EXPECT_NEAR(visual.line_->bs_radius_, 10.05f, 0.01);
    visual.updateLine(points, 9);  // more than there are
    EXPECT_EQ(visual.line_->points_.size(), 4u);
    visual.updateLine(points, -1);
    EXPECT_TRUE(visual.line_->points_.empty());
}

TEST(VskCableVisual, ParachuteClosedOnTheGliderOpenOnceFreeTowardTheWinch) {
    NyxScene scene;
    VskCableVisual visual(&scene);
    AmxPoint3d const end(5, 6, 7);
    AmxVector3d const to_winch(0, 1, 0), down(0, 0, 1);
    visual.updateEnd(end, to_winch, down, false);
    EXPECT_TRUE(visual.parachute_->hidden_) << "a rope has no parachute";

    KbxRef<NyxGroup> open = new NyxGroup(&scene), closed = new NyxGroup(&scene);
    visual.setParachutes(open.get(), closed.get());
    visual.updateEnd(end, to_winch, AmxVector3d(0, 0.5, 1), false);
    EXPECT_FALSE(visual.parachute_->hidden_);
    EXPECT_TRUE(open->hidden_);
    EXPECT_FALSE(closed->hidden_);
    // Model x toward the winch, z down across the cable, at the end.
    AmxTransform3f const& m = visual.parachute_->getTransMatrix();
    AmxPoint3f const tip = m.transform(AmxPoint3f(1, 0, 0));
    AmxPoint3f const below = m.transform(AmxPoint3f(0, 0, 1));
    AmxPoint3f const right = m.transform(AmxPoint3f(0, 1, 0));
    EXPECT_NEAR(tip.x, 5.0f, 1e-5);
    EXPECT_NEAR(tip.y, 7.0f, 1e-5);
    EXPECT_NEAR(below.z, 8.0f, 1e-5);
    EXPECT_NEAR(below.y, 6.0f, 1e-5);
    EXPECT_NEAR(right.x, 4.0f, 1e-5) << "right-handed: y = z x x";

    visual.updateEnd(end, to_winch, down, true);
    EXPECT_FALSE(open->hidden_);
    EXPECT_TRUE(closed->hidden_);
    // Straight down the cable: still a proper frame.
    visual.updateEnd(end, down, down, true);
    AmxPoint3f const p = visual.parachute_->getTransMatrix().transform(AmxPoint3f(0, 0, 1));
    EXPECT_NEAR(std::hypot(p.x - 5.0f, p.y - 6.0f), 1.0f, 1e-5);
}

TEST(VskCableVisual, LeavesTheSceneWithItsOwner) {
    NyxScene scene;
    KbxRef<NyxGroup> parent = new NyxGroup(&scene);
    {
        VskCableVisual visual(&scene);
        parent->addChild(visual.group_.get());
        EXPECT_EQ(parent->getChildren().size(), 1u);
    }
    EXPECT_TRUE(parent->getChildren().empty());
}

// Seen from above: x to the right, y up the screen, 1 pixel per metre,
// (0, 0) in the middle.
class VskCableLineDrawTest : public vttest::GLContextTest {};

TEST_F(VskCableLineDrawTest, DrawsTheStripDarkOverTheSky) {
    NyxScene scene;
    VskCableVisual visual(&scene);
    scene.root_->addChild(visual.group_.get());
    visual.updateLine({{-100, -50, 0}, {0, -50, 0}, {0, 50, 0}, {200, 50, 0}}, 3);
    KbxRef<NyxCamera> camera = new NyxCamera;
    camera->viewport_ = {0, 0, width, height};
    camera->setLookAt(0, 0, 10, 0, 0, 0, 0, 1, 0);
    camera->setOrtho(-128, 128, -128, 128, 0.1, 100.0);
    glClearColor(0.5f, 0.7f, 1.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scene.redraw(camera.get());
    auto dark = [](int x, int y) { return readPixel(128 + x, 128 + y)[2] < 100; };
    EXPECT_TRUE(dark(-50, -50));
    EXPECT_TRUE(dark(0, 0));
    EXPECT_FALSE(dark(100, 50)) << "the fourth point is not counted";
    EXPECT_FALSE(dark(-50, 0));

    visual.group_->hidden_ = true;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scene.redraw(camera.get());
    EXPECT_FALSE(dark(0, 0));
    EXPECT_EQ(glErrors(), 0u);
}

}  // namespace
