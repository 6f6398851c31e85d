// The sun's light as the flight hangs it under the view's local frame: the
// top of a box on the ground is lit from a sun above the horizon and only
// by the ambient light from one below it.

#include <GL/gl.h>

#include <gtest/gtest.h>

#include "GLBox.h"
#include "GLTestSupport.h"
#include "NyxCamera.h"
#include "NyxContext.h"
#include "NyxGroup.h"
#include "NyxLightSource.h"
#include "NyxMaterialAttribute.h"
#include "NyxRenderNode.h"
#include "NyxScene.h"
#include "NyxState.h"
#include "NyxTransform.h"
#include "setup/VskSunLight.h"

namespace {

class Box : public NyxRenderNode {
public:
    explicit Box(NyxScene* scene) : NyxRenderNode(scene) {}
    void recalcBSphere() override {
        bs_center_ = AmxPoint3f(0, 0, 10);
        bs_radius_ = 4;
        bsphere_dirty_ = false;
    }
    void redraw(NyxCamera const&, AmxTransform3f const&) override {
        glPushMatrix();
        glTranslatef(0, 0, 10);
        vttest::drawBox({2, 2, 2});
        glPopMatrix();
    }
};

class VskSunLightTest : public vttest::GLContextTest {};

TEST_F(VskSunLightTest, LightsTheGroundFromTheSunsSide) {
    NyxContext context;
    NyxScene scene;
    // The view's local frame (north-east-down) as the flight hangs it.
    KbxRef<NyxTransform> frame = new NyxTransform(&scene, AmxTransform3f());
    KbxRef<NyxLightSource> sun = new NyxLightSource(&scene);
    sun->light_->ambient_ = NyxColor4f(0.2f, 0.2f, 0.2f, 1);
    sun->light_->diffuse_ = NyxColor4f(0.8f, 0.8f, 0.8f, 1);
    frame->addChild(sun.get());
    KbxRef<NyxGroup> ground = new NyxGroup(&scene);
    ground->state_ = new NyxState;
    ground->state_->enable(GL_LIGHTING);
    KbxRef<NyxDiffuse> diffuse = new NyxDiffuse;
    diffuse->setColor(GL_FRONT_AND_BACK, {0.5f, 0.5f, 0.5f, 1});
    KbxRef<NyxAmbient> ambient = new NyxAmbient;
    ambient->setColor(GL_FRONT_AND_BACK, {0.5f, 0.5f, 0.5f, 1});
    ground->state_->addAttribute(diffuse.get());
    ground->state_->addAttribute(ambient.get());
    ground->addChild(new Box(&scene));
    frame->addChild(ground.get());
    scene.root_->addChild(frame.get());

    // Looking straight down on the box's top (its -z face).
    KbxRef<NyxCamera> camera = new NyxCamera;
    camera->viewport_ = {0, 0, width, height};
    camera->setPerspective(40.0, 1.0, 1.0, 100.0);
    camera->setLookAt(AmxPoint3f(0, 0, 0), AmxPoint3f(0, 0, 10), AmxVector3f(1, 0, 0));
    auto top = [&](AmxVector3d const& direction) {
        Vsk::aimSunLight(*sun, direction);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        camera->apply();
        scene.redraw(camera.get());
        glFinish();
        return int(readPixel(width / 2, height / 2)[0]);
    };
    // A grey top, 53 degrees up: 0.8 of the diffuse light, plus the
    // light's ambient and the scene's own 0.2.
    EXPECT_NEAR(top(AmxVector3d(0.6, 0, -0.8)), 255 * 0.5 * (0.8 * 0.8 + 0.2 + 0.2), 6);
    // Below the horizon: the ambient light alone.
    EXPECT_NEAR(top(AmxVector3d(0.6, 0, 0.8)), 255 * 0.5 * 0.4, 6);
    EXPECT_EQ(glErrors(), 0u);
}

}  // namespace
