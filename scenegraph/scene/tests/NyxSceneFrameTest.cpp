// Frames of a scene on llvmpipe: what is drawn, in which order and with
// which state, the per-frame visibility cache and the frame counter.

#include <GL/gl.h>

#include <gtest/gtest.h>

#include "DrawTestNodes.h"
#include "GLTestSupport.h"
#include "NyxBillboard.h"
#include "NyxBlendFunc.h"
#include "NyxLODGroup.h"
#include "NyxLightSource.h"
#include "NyxRenderVisitor.h"
#include "NyxScene.h"
#include "NyxTextLabel.h"
#include "NyxTexture.h"

namespace {

using drawtest::Square;

NyxColor4f const red(1, 0, 0, 1), blue(0, 0, 1, 1), half_green(0, 1, 0, 0.5f), half_red(1, 0, 0, 0.5f);

class NyxSceneFrameTest : public vttest::GLContextTest {
protected:
    NyxSceneFrameTest() {
        KbxRef<NyxState> depth = new NyxState;
        depth->enable(GL_DEPTH_TEST);
        scene_.root_->state_ = depth;
    }
    void draw() {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene_.redraw(camera_.get());
    }
    KbxRef<Square> blended(NyxColor4f const& colour) {
        KbxRef<Square> s = new Square(&scene_, colour);
        s->state_ = new NyxState;
        s->state_->enable(GL_BLEND);
        s->state_->addAttribute(NyxBlendFunc::alpha_blend_.get());
        s->render_last_ = true;
        return s;
    }
    static void expectColour(std::array<uint8_t, 4> px, int r, int g, int b) {
        EXPECT_NEAR(px[0], r, 2);
        EXPECT_NEAR(px[1], g, 2);
        EXPECT_NEAR(px[2], b, 2);
    }

    NyxScene scene_;
    KbxRef<NyxCamera> camera_ = drawtest::camera(width);
};

// Covers the view, but says its sphere lies behind the eye.
class Liar : public Square {
public:
    explicit Liar(NyxScene* scene) : Square(scene, NyxColor4f(1, 1, 1, 1), 50) {}
    void recalcBSphere() override {
        bs_center_ = AmxPoint3f(0, 0, 200);
        bs_radius_ = 1;
        bsphere_dirty_ = false;
    }
};

TEST_F(NyxSceneFrameTest, BlendedNodesComeLastWithTheStateTheyWereMetIn) {
    // Met first, drawn over the opaque square behind it.
    KbxRef<Square> glass = blended(half_green);
    glass->half_ = 0.5f;
    scene_.root_->addChild(drawtest::at(&scene_, 0, 0, -3, glass.get()).get());
    KbxRef<Square> wall = new Square(&scene_, blue, 2);
    scene_.root_->addChild(drawtest::at(&scene_, 0, 0, -5, wall.get()).get());
    // Behind the wall: hidden only if the depth test of the moment it was
    // met comes back with it.
    KbxRef<Square> hidden = blended(half_red);
    scene_.root_->addChild(drawtest::at(&scene_, 0, 0, -7, hidden.get()).get());
    // Its sphere lies behind the eye, though it would cover the view.
    KbxRef<Square> behind = new Liar(&scene_);
    scene_.root_->addChild(drawtest::at(&scene_, 0, 0, -2, behind.get()).get());

    draw();
    expectColour(readPixel(width / 2, height / 2), 0, 128, 128);
    expectColour(readPixel(width / 2 + 60, height / 2), 0, 0, 255);
    EXPECT_EQ(glass->redraws_, 1);
    EXPECT_EQ(hidden->redraws_, 1);
    EXPECT_EQ(behind->redraws_, 0);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(scene_.context_.stackDepth(), 0u);
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(NyxSceneFrameTest, BlendedNodesOfADisplayListAreDrawnInEveryFrame) {
    KbxRef<NyxGroup> listed = new NyxGroup(&scene_);
    listed->use_display_list_ = true;
    KbxRef<Square> glass = blended(half_green), wall = new Square(&scene_, blue, 2);
    listed->addChild(drawtest::at(&scene_, 0, 0, -5, wall.get()).get());
    listed->addChild(drawtest::at(&scene_, 0, 0, -3, glass.get()).get());
    scene_.root_->addChild(listed.get());
    for (int frame = 0; frame < 3; ++frame) {
        draw();
        expectColour(readPixel(width / 2, height / 2), 0, 128, 128);
    }
    EXPECT_EQ(glass->redraws_, 1);
    EXPECT_EQ(scene_.context_.stackDepth(), 0u);
}

TEST_F(NyxSceneFrameTest, LevelOfDetailFollowsThePixelSizeAtItsDistance) {
    // One pixel at distance d is d * 2 tan(30 deg) / 256 wide.
    struct Case {
        float distance;
        float lod_scale;
        int r, g, b;
    } const cases[] = {
        {5, 1, 255, 0, 0},     // 0.023 per pixel: the detailed level
        {50, 1, 0, 0, 255},    // 0.23: the coarse one from 0.1 on
        {5, 1000, 0, 0, 0},    // 23, over the group's diameter: nothing
    };
    KbxRef<NyxLODGroup> lod = new NyxLODGroup(&scene_);
    lod->addChild(new Square(&scene_, red));
    lod->addChild(new Square(&scene_, blue));
    lod->setTolerance(0, 0);
    lod->setTolerance(1, 0.1);
    KbxRef<NyxTransform> place = drawtest::at(&scene_, 0, 0, 0, lod.get());
    scene_.root_->addChild(place.get());
    for (Case const& c : cases) {
        AmxTransform3f m;
        m.setTranslate(0, 0, -c.distance);
        place->setTransMatrix(m);
        camera_->lod_scale_ = c.lod_scale;
        draw();
        expectColour(readPixel(width / 2, height / 2), c.r, c.g, c.b);
        EXPECT_EQ(scene_.context_.stackDepth(), 0u);
    }
}

TEST_F(NyxSceneFrameTest, FramesAreCountedByFullRedrawsOnly) {
    KbxRef<Square> square = new Square(&scene_, red);
    scene_.root_->addChild(drawtest::at(&scene_, 0, 0, -5, square.get()).get());
    EXPECT_EQ(scene_.frame_, -1);
    draw();
    EXPECT_EQ(scene_.frame_, 0);
    scene_.redraw(camera_.get(), scene_.root_.get());
    EXPECT_EQ(scene_.frame_, 0);
    EXPECT_EQ(square->vis_frame_, 0);
    draw();
    EXPECT_EQ(scene_.frame_, 1);
    EXPECT_EQ(square->redraws_, 3);
    // Nothing freed: lists compiled before stay valid.
    EXPECT_EQ(scene_.list_stamp_, -1);
}

// Holds bytes on the card without drawing anything.
class Resident : public NyxTexture {
public:
    Resident(NyxTextureManager* manager, int bytes) : NyxTexture(manager) { countBytes(bytes, true); }
    void apply(NyxTextureUnit&) override {}
};

TEST_F(NyxSceneFrameTest, AFrameThatFreesTexturesRenewsTheListsCompiledUpToIt) {
    KbxRef<NyxGroup> listed = new NyxGroup(&scene_);
    listed->use_display_list_ = true;
    KbxRef<Square> square = new Square(&scene_, red);
    listed->addChild(square.get());
    scene_.root_->addChild(drawtest::at(&scene_, 0, 0, -5, listed.get()).get());
    draw();
    draw();
    EXPECT_EQ(square->redraws_, 1);
    scene_.texture_manager_.setMaxMemUsage(100, 1.0f);
    KbxRef<Resident> texture = new Resident(&scene_.texture_manager_, 500);
    draw();
    EXPECT_EQ(texture->bytes_, 0);
    EXPECT_EQ(scene_.list_stamp_, 2);
    EXPECT_EQ(square->redraws_, 1);
    // Compiled before the eviction: compiled again, then kept.
    draw();
    draw();
    EXPECT_EQ(square->redraws_, 2);
    EXPECT_EQ(scene_.list_stamp_, 2);
    expectColour(readPixel(width / 2, height / 2), 255, 0, 0);
}

TEST_F(NyxSceneFrameTest, PassesOfOneFrameShareVisibilityUnlessTheyOptOut) {
    KbxRef<Square> square = new Square(&scene_, red);
    scene_.root_->addChild(drawtest::at(&scene_, 0, 0, -5, square.get()).get());
    draw();
    ASSERT_EQ(square->redraws_, 1);
    KbxRef<NyxCamera> away = drawtest::camera(width);
    away->setLookAt(0, 0, 0, 0, 0, 1, 0, 1, 0);

    // Same frame, another camera: the first answer holds.
    NyxRenderVisitor cached(away.get());
    scene_.root_->accept(cached);
    EXPECT_EQ(square->redraws_, 2);

    // A pass of its own tests again and leaves the frame's answers alone.
    NyxRenderVisitor own(away.get());
    own.use_vis_cache_ = false;
    scene_.root_->accept(own);
    EXPECT_EQ(square->redraws_, 2);
    EXPECT_EQ(square->vis_result_, NyxCamera::INSIDE);
    NyxRenderVisitor again(away.get());
    scene_.root_->accept(again);
    EXPECT_EQ(square->redraws_, 3);
}

TEST_F(NyxSceneFrameTest, ANodeReachedByTwoPathsKeepsItsAnswerPerMatrix) {
    // One square under two transforms: behind the eye first, then in view.
    // The answer of the first copy must not cull the second.
    KbxRef<Square> square = new Square(&scene_, red);
    scene_.root_->addChild(drawtest::at(&scene_, 0, 0, 5, square.get()).get());
    scene_.root_->addChild(drawtest::at(&scene_, 0, 0, -5, square.get()).get());
    draw();
    EXPECT_EQ(square->redraws_, 1);
    expectColour(readPixel(width / 2, height / 2), 255, 0, 0);
    // A later pass of the frame reuses the answer of its own matrix.
    NyxRenderVisitor again(camera_.get());
    scene_.root_->accept(again);
    EXPECT_EQ(square->redraws_, 2);

    // Keys: the frame and the path's matrix must both match.
    AmxTransform3f a, b;
    b.setTranslate(1, 0, 0);
    std::uint64_t const ka = NyxNode::matrixKey(a), kb = NyxNode::matrixKey(b);
    EXPECT_NE(ka, kb);
    EXPECT_NE(ka, 0u);
    square->setCachedVisibility(7, ka, NyxCamera::INSIDE);
    int result = -1;
    EXPECT_TRUE(square->getCachedVisibility(7, ka, result));
    EXPECT_EQ(result, NyxCamera::INSIDE);
    EXPECT_FALSE(square->getCachedVisibility(7, kb, result));
    EXPECT_FALSE(square->getCachedVisibility(7, 0, result));
    EXPECT_FALSE(square->getCachedVisibility(8, ka, result));
}

TEST_F(NyxSceneFrameTest, ASubtreeDrawnBeforeTheFirstFrameIsTested) {
    // Frame -1: no cache entry may claim to be of this frame yet.
    KbxRef<Square> square = new Square(&scene_, red);
    KbxRef<NyxNode> placed = drawtest::at(&scene_, 0, 0, -5, square.get());
    scene_.root_->addChild(placed.get());
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scene_.redraw(camera_.get(), scene_.root_.get());
    EXPECT_EQ(square->redraws_, 1);
}

TEST_F(NyxSceneFrameTest, UnscopedStateStaysForTheNodesAfterIt) {
    for (bool scoped : {true, false}) {
        NyxScene scene;
        KbxRef<Square> first = new Square(&scene, red), second = new Square(&scene, red);
        first->state_ = new NyxState;
        first->state_->enable(GL_CULL_FACE);
        first->push_state_ = scoped;
        KbxRef<NyxGroup> group = new NyxGroup(&scene);
        group->addChild(first.get());
        group->addChild(second.get());
        scene.root_->addChild(drawtest::at(&scene, 0, 0, -5, group.get()).get());
        scene.redraw(camera_.get());
        EXPECT_TRUE(first->cull_face_);
        EXPECT_EQ(second->cull_face_, !scoped) << scoped;
        glDisable(GL_CULL_FACE);
    }
}

TEST_F(NyxSceneFrameTest, LightsTakeNumbersInTheOrderTheyAreMet) {
    KbxRef<NyxLightSource> sun = new NyxLightSource(&scene_), lamp = new NyxLightSource(&scene_);
    sun->position_[2] = 1;  // straight up the node's z: a direction
    lamp->position_[3] = 1;  // a point at the node's origin
    scene_.root_->addChild(sun.get());
    scene_.root_->addChild(drawtest::at(&scene_, 0, 0, -5, lamp.get()).get());
    camera_->setLookAt(0, 0, 0, 0, 0, -1, 1, 0, 0);  // rolled: x up
    draw();
    draw();
    ASSERT_EQ(scene_.context_.lights().size(), 2u);
    EXPECT_EQ(scene_.context_.lights()[0].get(), sun->light_.get());
    EXPECT_EQ(scene_.context_.lights()[1].get(), lamp->light_.get());
    float p[4];
    glGetLightfv(GL_LIGHT1, GL_POSITION, p);
    EXPECT_NEAR(p[2], -5, 1e-5);
    EXPECT_EQ(p[3], 1);
    glGetLightfv(GL_LIGHT0, GL_POSITION, p);
    EXPECT_NEAR(p[2], 1, 1e-5);
    EXPECT_EQ(p[3], 0);
}

TEST_F(NyxSceneFrameTest, BillboardsTurnTheirChildrenToTheEye) {
    // Seen from the side and rolled, so that nothing is aligned by chance.
    camera_->setLookAt(3, 4, 2, 0, 0, -5, 0.3f, 1, 0);
    KbxRef<NyxBillboard> screen = new NyxBillboard(&scene_), upright = new NyxBillboard(&scene_);
    screen->screen_aligned_ = true;
    KbxRef<Square> flat = new Square(&scene_, red), standing = new Square(&scene_, blue);
    screen->addChild(flat.get());
    upright->addChild(standing.get());
    KbxRef<NyxTransform> place = drawtest::at(&scene_, 0, 0, -5, screen.get());
    place->addChild(upright.get());
    AmxTransform3f turn;
    turn.rotate(0.7f, 0, 1, 0);
    KbxRef<NyxTransform> turned = new NyxTransform(&scene_, turn);
    turned->addChild(place.get());
    scene_.root_->addChild(turned.get());
    draw();
    ASSERT_EQ(flat->redraws_, 1);
    ASSERT_EQ(standing->redraws_, 1);

    // Screen aligned: no rotation left in eye space.
    float const* m = flat->modelview_.m_;
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) EXPECT_NEAR(m[c * 4 + r], c == r ? 1 : 0, 1e-5) << r << "," << c;

    // Upright: local z stays the frame's z, local x points horizontally
    // away from the eye, so the eye lies on the local -x side.
    AmxTransform3f inv = standing->modelview_;
    inv.inverse();
    AmxPoint3f const eye = inv.transform(AmxPoint3f(0, 0, 0));
    EXPECT_LT(eye.x, 0);
    EXPECT_NEAR(eye.y, 0, 1e-4);
    AmxTransform3f const frame = turned->getTransMatrix() * place->getTransMatrix();
    AmxVector3f const z_before = frame.transform(AmxVector3f(0, 0, 1));
    AmxTransform3f to_world = camera_->view_matrix_;
    to_world.inverse();
    AmxVector3f const z_after = (to_world * standing->modelview_).transform(AmxVector3f(0, 0, 1));
    EXPECT_NEAR(z_after.x, z_before.x, 1e-5);
    EXPECT_NEAR(z_after.y, z_before.y, 1e-5);
    EXPECT_NEAR(z_after.z, z_before.z, 1e-5);
}

// Counts its drawings; the sphere is a point at the origin.
class Label : public NyxTextLabel {
public:
    explicit Label(NyxScene* scene) : NyxTextLabel(scene, "label", nullptr) {}
    void recalcBSphere() override { bsphere_dirty_ = false; }
    void redraw(NyxCamera const&, AmxTransform3f const&) override { ++redraws_; }
    int redraws_ = 0;
};

TEST_F(NyxSceneFrameTest, LabelsBeyondTheirDistanceAreNotDrawn) {
    struct Case {
        double max_distance;
        int redraws;
    } const cases[] = {{10, 1}, {5, 1}, {4.999, 0}};
    for (Case const& c : cases) {
        KbxRef<Label> label = new Label(&scene_);
        label->max_distance_ = c.max_distance;
        KbxRef<NyxTransform> place = drawtest::at(&scene_, 0, 0, -5, label.get());
        scene_.root_->addChild(place.get());
        draw();
        EXPECT_EQ(label->redraws_, c.redraws) << c.max_distance;
        scene_.root_->deleteChild(place.get());
    }
}

TEST_F(NyxSceneFrameTest, OneOffscreenSurfaceAtATime) {
    scene_.destroyPBuffer();
    ASSERT_TRUE(scene_.initPBuffer(32, 32, 0, false, true));
    KbxRef<NyxPBuffer> first = scene_.pbuffer_;
    ASSERT_TRUE(scene_.initPBuffer(16, 16, NyxPBuffer::DEPTH, false, true));
    EXPECT_EQ(first->numRef(), 1);
    first = nullptr;
    ASSERT_TRUE(scene_.enablePBuffer());
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    scene_.disablePBuffer();
    EXPECT_EQ(scene_.pbuffer_->getWidth(), 16);
    EXPECT_NE(readPixel(4, 4)[0], 255);
    ASSERT_TRUE(scene_.enablePBuffer());
    scene_.destroyPBuffer();
    EXPECT_FALSE(scene_.pbuffer_);
    // Back on the window.
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(readPixel(4, 4)[0], 255);
    scene_.destroyPBuffer();
    EXPECT_EQ(glErrors(), 0u);
}

}  // namespace
