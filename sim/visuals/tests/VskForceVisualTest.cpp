// Force arrows of the panel aerodynamics on llvmpipe: the group the model
// builds through its hook, the lines of one arrow and a hidden group.

#include <GL/gl.h>

#include <gtest/gtest.h>

#include "GLTestSupport.h"
#include "NyxCamera.h"
#include "NyxScene.h"
#include "VskForceArrows.h"
#include "VskForceVisual.h"
#include "aero/VskPmAeroModel.h"
#include "aero/VskPmFuselagePanel.h"
#include "aero/VskPmWingPanel.h"

namespace {

TEST(VskForceVisualModelTest, ThePanelModelBuildsOneArrowPerPanelOnce) {
    NyxScene scene;
    VskPmAeroModel model;
    auto* wing = new VskPmWingPanel;
    wing->editWingShape().area = 4.0;
    wing->point_ = AmxPoint3d(0.5, 3.0, 0.0);
    wing->force_ = AmxVector3d(0, 0, -100);
    model.addPanel(wing);
    auto* body = new VskPmFuselagePanel;
    body->point_ = AmxPoint3d(-1.0, 0.0, 0.2);
    body->force_ = AmxVector3d(-30, 0, 0);
    model.addPanel(body);

    // Without a hook there is nothing to draw with.
    EXPECT_EQ(model.getForceVisual(&scene), nullptr);
    model.updateForceVisual();

    auto hook = std::make_unique<VskForceArrows>();
    VskForceArrows& arrows = *hook;
    model.setForceVisualHook(std::move(hook));
    NyxGroup* group = model.getForceVisual(&scene);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(model.getForceVisual(&scene), group);
    ASSERT_EQ(group->getChildren().size(), 2u);
    EXPECT_TRUE(group->state_->isDisabled(GL_LIGHTING));
    EXPECT_TRUE(group->state_->getTextureUnits().at(0).isDisabled(GL_TEXTURE_2D));

    model.updateForceVisual();
    // A wing panel shows its force per half area, a fuselage the force.
    VskForceVisual const& w = *arrows.arrows_[0];
    VskForceVisual const& b = *arrows.arrows_[1];
    EXPECT_EQ(w.position_.y, 3.0f);
    EXPECT_EQ(w.force_.z, -50.0f);
    EXPECT_EQ(b.position_.x, -1.0f);
    EXPECT_EQ(b.force_.x, -30.0f);
}

TEST(VskForceVisualModelTest, HiddenArrowsKeepTheirValuesAndSphere) {
    NyxScene scene;
    VskForceArrows arrows;
    NyxGroup* group = arrows.build(&scene, 1);
    VskForceVisual& a = *arrows.arrows_[0];
    arrows.update(0, AmxPoint3d(1, 2, 3), AmxVector3d(3000, 0, -4000), 0, 0, 0, 0, 0, 0, 0);
    a.recalcBSphere();
    EXPECT_EQ(a.bs_center_.z, 3.0f);
    EXPECT_FLOAT_EQ(a.bs_radius_, 5.0f);
    EXPECT_FALSE(a.bsphere_dirty_);

    // The arrow itself hidden: update leaves it; setVector always stores.
    a.hidden_ = true;
    arrows.update(0, AmxPoint3d(0, 0, 0), AmxVector3d(1, 1, 1), 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(a.position_.x, 1.0f);
    EXPECT_EQ(a.force_.z, -4000.0f);
    a.setVector(0, 0, 0, 0, 0, 0);
    a.recalcBSphere();
    EXPECT_EQ(a.bs_radius_, 0.0f);
    a.hidden_ = false;

    // Its group hidden: no extent.
    a.setVector(1, 2, 3, 3000, 0, -4000);
    group->hidden_ = true;
    a.recalcBSphere();
    EXPECT_EQ(a.bs_radius_, 0.0f);
    // An arrow the group does not have is ignored.
    arrows.update(5, AmxPoint3d(0, 0, 0), AmxVector3d(1, 1, 1), 0, 0, 0, 0, 0, 0, 0);
}

// Looking at the body x-z plane from the right wing: x to the right, up
// (minus z) up the screen, 64 pixels per metre, body (0, 0) at pixel (32, 64).
class VskForceVisualDrawTest : public vttest::GLContextTest {
protected:
    VskForceVisualDrawTest() {
        camera_->viewport_ = {0, 0, width, height};
        camera_->setLookAt(0, 10, 0, 0, 0, 0, 0, 0, -1);
        camera_->setOrtho(-0.5, 3.5, -1.0, 3.0, 0.1, 100.0);
        group_ = arrows_.build(&scene_, 1);
        scene_.root_->addChild(group_);
        // A force of (1000, 0, -2000) N at (0.5, 3, 0).
        arrows_.update(0, AmxPoint3d(0.5, 3.0, 0.0), AmxVector3d(1000, 0, -2000), 0, 0, 0, 0, 0, 0, 0);
    }
    void draw() {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glLineWidth(3);
        scene_.redraw(camera_.get());
    }
    // Whether a pixel next to body (x, -up) has the colour.
    bool near(double x, double up, int r, int g, int b) const {
        int const px = static_cast<int>((x + 0.5) * 64), py = static_cast<int>((up + 1.0) * 64);
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy) {
                auto const c = readPixel(px + dx, py + dy);
                if (std::abs(c[0] - r) < 8 && std::abs(c[1] - g) < 8 && std::abs(c[2] - b) < 8) return true;
            }
        return false;
    }

    NyxScene scene_;
    KbxRef<NyxCamera> camera_ = new NyxCamera;
    VskForceArrows arrows_;
    NyxGroup* group_ = nullptr;
};

TEST_F(VskForceVisualDrawTest, DrawsTheForceAndItsComponents) {
    draw();
    EXPECT_TRUE(near(1.0, 1.0, 255, 255, 255)) << "the force, from (0.5, 0) to (1.5, 2)";
    EXPECT_TRUE(near(1.0, 0.0, 255, 0, 0)) << "its x part";
    EXPECT_TRUE(near(0.5, 1.0, 0, 0, 255)) << "its z part";
    // Nothing beyond the arrow's box.
    for (auto [x, up] : {std::pair{2.5, 1.0}, {1.0, 2.5}, {0.0, -0.5}, {1.4, 0.5}})
        EXPECT_TRUE(near(x, up, 0, 0, 0)) << x << " " << up;
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(VskForceVisualDrawTest, AHiddenGroupDrawsNothing) {
    group_->hidden_ = true;
    draw();
    for (auto [x, up] : {std::pair{1.0, 1.0}, {1.0, 0.0}, {0.5, 1.0}})
        EXPECT_FALSE(near(x, up, 255, 255, 255) || near(x, up, 255, 0, 0) || near(x, up, 0, 0, 255)) << x << " " << up;
}

}  // namespace
