// Shadow maps on llvmpipe: a box over the ground darkens the ground below
// it, the light camera's box around the subtree, the depth pass's walk, and
// a missing $NYX2_HOME.

#include <GL/gl.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

#include "DrawTestNodes.h"
#include "GLBox.h"
#include "GLTestSupport.h"
#include "LogCapture.h"
#include "NyxBillboard.h"
#include "NyxGL.h"
#include "NyxGroup.h"
#include "NyxLODGroup.h"
#include "NyxScene.h"
#include "NyxShadowMapVisitor.h"

namespace {

// An axis-aligned block of the given half extents around its origin, faces
// counter-clockwise from outside with their normals.
class Block : public NyxRenderNode {
public:
    Block(NyxScene* scene, NyxColor4f const& colour, float hx, float hy, float hz)
        : NyxRenderNode(scene), colour_(colour), half_{hx, hy, hz} {}
    void recalcBSphere() override {
        bs_center_ = AmxPoint3f(0, 0, 0);
        bs_radius_ = std::sqrt(half_[0] * half_[0] + half_[1] * half_[1] + half_[2] * half_[2]);
        bsphere_dirty_ = false;
    }
    void redraw(NyxCamera const&, AmxTransform3f const&) override {
        glColor4f(colour_.r, colour_.g, colour_.b, colour_.a);
        vttest::drawBox(half_);
    }
    NyxColor4f colour_;
    float half_[3];
};

// Sets NYX2_HOME (or unsets it) for one scope.
class HomeSetting {
public:
    explicit HomeSetting(char const* value) {
        if (char const* old = std::getenv("NYX2_HOME")) saved_ = old;
        if (value) setenv("NYX2_HOME", value, 1);
        else unsetenv("NYX2_HOME");
    }
    ~HomeSetting() {
        if (saved_) setenv("NYX2_HOME", saved_->c_str(), 1);
        else unsetenv("NYX2_HOME");
    }

private:
    std::optional<std::string> saved_;
};

class NyxShadowTest : public vttest::GLContextTest {
protected:
    void SetUp() override {
        vttest::GLContextTest::SetUp();
        NyxGL::initExtensions();
        scene_.shadow_size_ = 512;  // enough for a box of one unit
        ground_ = new Block(&scene_, NyxColor4f(0.8f, 0.8f, 0.8f, 1), 4, 4, 0.1f);
        subtree_->addChild(drawtest::at(&scene_, 0, 0, -0.1f, ground_.get()).get());
        subtree_->addChild(drawtest::at(&scene_, 0, 0, 2, new Block(&scene_, NyxColor4f(1, 1, 1, 1), 0.5f, 0.5f, 0.5f)).get());
        scene_.root_->addChild(subtree_.get());

        // Above the ground to the south, looking at the origin: the ray to
        // it passes under the box.
        camera_->viewport_ = {0, 0, width, width};
        camera_->setPerspective(60, 1, 1, 100);
        camera_->setLookAt(0, -8, 6, 0, 0, 0, 0, 0, 1);
        // Light 0 from straight above, placed in world coordinates.
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(camera_->view_matrix_.m_);
        GLfloat const above[4] = {0, 0, 1, 0};
        glLightfv(GL_LIGHT0, GL_POSITION, above);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    void drawShadowed() { scene_.redrawShadow(camera_.get(), subtree_.get(), AmxVector3f(0, 0, 1), AmxVector3f(0, 1, 0)); }
    // The ground at the origin, under the box, and at (3, 0, 0), away from it.
    static int below() { return readPixel(width / 2, width / 2)[0]; }
    static int away() { return readPixel(width / 2 + 62, width / 2)[0]; }

    NyxScene scene_;
    KbxRef<NyxGroup> subtree_ = new NyxGroup(&scene_);
    KbxRef<Block> ground_;
    KbxRef<NyxCamera> camera_ = new NyxCamera;
};

TEST_F(NyxShadowTest, BoxDarkensTheGroundBelowItWithShadowsOn) {
    ASSERT_TRUE(NyxGL::hasFBO());
    HomeSetting home(VT_TREE_ROOT);
    // Without shadows the ground is one colour.
    scene_.redraw(camera_.get());
    ASSERT_GT(away(), 100);
    EXPECT_NEAR(below(), away(), 3);

    int const frame = scene_.frame_;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The first call too: nothing before it switched the depth test on.
    ASSERT_FALSE(scene_.context_.getRecord().isEnabled(GL_DEPTH_TEST));
    drawShadowed();
    EXPECT_GT(away(), 150);
    EXPECT_LT(below(), away() * 0.6);
    // A further pass of the same frame.
    EXPECT_EQ(scene_.frame_, frame);

    // Both shaders were found; what the pass set up stays in effect.
    ASSERT_TRUE(scene_.shadow_program_);
    EXPECT_EQ(scene_.shadow_program_->shaders_.size(), 2u);
    NyxState const& record = scene_.context_.getRecord();
    EXPECT_EQ(record.getAttribute(NyxProgram::Type()), scene_.shadow_program_.get());
    ASSERT_GT(record.getTextureUnits().size(), size_t(scene_.shadow_unit_));
    EXPECT_EQ(record.getTextureUnits()[scene_.shadow_unit_].texture_.get(), scene_.shadow_texture_.get());
    EXPECT_TRUE(record.isEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(record.isEnabled(GL_CULL_FACE));
    EXPECT_EQ(scene_.context_.stackDepth(), 0u);

    // The texture and program are made once; a second call draws the same.
    NyxFBOTexture* texture = scene_.shadow_texture_.get();
    int const first = below();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawShadowed();
    EXPECT_EQ(scene_.shadow_texture_.get(), texture);
    EXPECT_NEAR(below(), first, 2);
}

TEST_F(NyxShadowTest, WithoutHomeTheSubtreeIsDrawnWithoutShadowsAndSaidOnce) {
    HomeSetting home(nullptr);
    LogCapture log;
    int const frame = scene_.frame_;
    drawShadowed();
    int const lit = away();
    EXPECT_GT(lit, 100);
    EXPECT_NEAR(below(), lit, 3);
    drawShadowed();
    EXPECT_EQ(scene_.frame_, frame);
    EXPECT_FALSE(scene_.shadow_texture_);
    EXPECT_FALSE(scene_.shadow_program_);
    int said = 0;
    for (std::string const& line : log.texts()) said += line.find("NYX2_HOME") != std::string::npos;
    EXPECT_EQ(said, 1);
}

TEST(NyxShadowCameraTest, LightLooksAtTheOriginFromOneAndAHalfRadii) {
    struct Case {
        float radius;
        AmxVector3f dir;
        AmxPoint3f eye;
        float near, far, half;
    } const cases[] = {
        {10, AmxVector3f(0, 0, 1), AmxPoint3f(0, 0, 15), 4, 26, 10.1f},
        // 1.5 r - r - 1 would be 0.
        {2, AmxVector3f(0, 0, 1), AmxPoint3f(0, 0, 3), 0.1f, 6, 2.02f},
        {4, AmxVector3f(1, 0, 0), AmxPoint3f(6, 0, 0), 1, 11, 4.04f},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.radius);
        NyxCamera light;
        NyxScene::setShadowCamera(light, c.radius, c.dir, AmxVector3f(0, 1, 0), 2048);
        EXPECT_NEAR(light.getEye().x, c.eye.x, 1e-5);
        EXPECT_NEAR(light.getEye().y, c.eye.y, 1e-5);
        EXPECT_NEAR(light.getEye().z, c.eye.z, 1e-5);
        EXPECT_NEAR(light.getNear(), c.near, 1e-5);
        EXPECT_NEAR(light.getFar(), c.far, 1e-5);
        EXPECT_NEAR(light.getRight(), c.half, 1e-5);
        EXPECT_NEAR(light.getBottom(), -c.half, 1e-5);
        EXPECT_EQ(light.getProjectionType(), NyxCamera::ORTHO);
        EXPECT_EQ(light.viewport_, (std::array<int, 4>{0, 0, 2048, 2048}));
        // The origin lies ahead on the axis.
        AmxPoint3f const o = light.view_matrix_ * AmxPoint3f(0, 0, 0);
        EXPECT_NEAR(o.x, 0, 1e-5);
        EXPECT_NEAR(o.y, 0, 1e-5);
        EXPECT_NEAR(o.z, -1.5f * c.radius, 1e-4);
    }
}

TEST(NyxShadowCameraTest, BiasTakesClipSpaceToTextureSpace) {
    AmxTransform3f const bias = NyxScene::shadowBias();
    AmxPoint3f const low = bias * AmxPoint3f(-1, -1, -1), high = bias * AmxPoint3f(1, 1, 1);
    EXPECT_EQ(low, AmxPoint3f(0, 0, 0));
    EXPECT_EQ(high, AmxPoint3f(1, 1, 1));
}

// What the depth pass draws and with which matrix.
class NyxShadowVisitorTest : public vttest::GLContextTest {
protected:
    NyxScene scene_;
    KbxRef<NyxCamera> camera_ = drawtest::camera(width);
};

TEST_F(NyxShadowVisitorTest, DrawsDepthsOnlyAndTurnsBillboardsToTheLight) {
    using drawtest::Square;
    // A state that would blend; the depth pass must not apply it.
    KbxRef<Square> near_level = new Square(&scene_, NyxColor4f(1, 0, 0, 1));
    near_level->state_ = new NyxState;
    near_level->state_->enable(GL_BLEND);
    KbxRef<Square> far_level = new Square(&scene_, NyxColor4f(0, 0, 1, 1));
    KbxRef<NyxLODGroup> lod = new NyxLODGroup(&scene_);
    lod->addChild(near_level.get());
    lod->addChild(far_level.get());
    lod->setTolerance(0, 0);
    lod->setTolerance(1, 0.1);
    KbxRef<Square> sprite = new Square(&scene_, NyxColor4f(0, 1, 0, 1));
    KbxRef<NyxBillboard> billboard = new NyxBillboard(&scene_);
    billboard->screen_aligned_ = false;
    billboard->addChild(sprite.get());
    // Far away: the render traversal would take the far level.
    scene_.root_->addChild(drawtest::at(&scene_, 0, 0, -90, lod.get()).get());
    // Turned a quarter about x, so a turn about z alone cannot face the eye.
    AmxTransform3f tilt;
    tilt.rotateX(static_cast<float>(M_PI / 2));
    KbxRef<NyxTransform> tilted = new NyxTransform(&scene_, tilt);
    tilted->addChild(billboard.get());
    scene_.root_->addChild(drawtest::at(&scene_, 0, 0, -5, tilted.get()).get());

    NyxContext& context_ = *scene_.context_.makeCurrent();
    camera_->apply();
    NyxShadowMapVisitor visitor(camera_.get());
    visitor.applyShadowState();
    scene_.root_->accept(visitor);

    EXPECT_EQ(near_level->redraws_, 1);
    EXPECT_EQ(far_level->redraws_, 0);
    EXPECT_FALSE(context_.getRecord().isEnabled(GL_BLEND));
    EXPECT_TRUE(visitor.blend_bin_.empty());
    ASSERT_EQ(sprite->redraws_, 1);
    // Screen-aligned: the sprite's axes are the eye's.
    float const* m = sprite->modelview_.m_;
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) EXPECT_NEAR(m[c * 4 + r], c == r ? 1 : 0, 1e-5) << c << "," << r;
}

}  // namespace
