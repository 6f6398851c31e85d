// Impostors on llvmpipe: each camera keeps its own picture and renders it
// again only when the eye's move, the on-screen size or a dirty mark makes
// it wrong; drawn from the picture the model looks as drawn directly.

#include <GL/gl.h>

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "DrawTestNodes.h"
#include "NyxGL.h"
#include "NyxImpostor.h"
#include "NyxShadowMapVisitor.h"
#include "SceneGLTest.h"

namespace {

using drawtest::Square;

class NyxImpostorTest : public scenetest::SceneGLTest {
protected:
    void SetUp() override {
        scenetest::SceneGLTest::SetUp();
        NyxGL::initExtensions();
        ASSERT_TRUE(scene_.initPBuffer(width, height, NyxPBuffer::ALPHA | NyxPBuffer::DEPTH, false, true));
        impostor_ = new NyxImpostor(&scene_);
        // A small model of four coloured squares in two depths, about 2.8
        // units across around its origin.
        NyxColor4f const colours[] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}};
        for (int i = 0; i < 4; ++i) {
            squares_.push_back(new Square(&scene_, colours[i], 0.45f + 0.1f * i));
            impostor_->addChild(drawtest::at(&scene_, i % 2 ? 0.6f : -0.6f, i / 2 ? 0.6f : -0.6f, i % 3 * 0.3f,
                                             squares_.back().get())
                                    .get());
        }
        scene_.root_->addChild(impostor_.get());
        camera_ = drawtest::camera(width);
    }

    void look(NyxCamera& cam, float x, float y, float z) {
        cam.setLookAt(x, y, z, 0, 0, 0, 0, 1, 0);
    }

    void draw(NyxCamera const& cam) {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene_.redraw(&cam);
    }

    // Times the model was rendered since the last call.
    int renders() {
        int const n = squares_[0]->redraws_ - seen_;
        seen_ = squares_[0]->redraws_;
        return n;
    }

    std::vector<unsigned char> pixels() {
        std::vector<unsigned char> rgb(width * height * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        return rgb;
    }

    static double psnr(std::vector<unsigned char> const& a, std::vector<unsigned char> const& b) {
        double sum = 0;
        for (size_t i = 0; i < a.size(); ++i) sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
        double const mse = sum / a.size();
        return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
    }

    // The same view drawn directly and through the picture.
    double directAgainstImpostor(NyxCamera& cam) {
        impostor_->draw_mode_ = 1;
        draw(cam);
        std::vector<unsigned char> const direct = pixels();
        impostor_->draw_mode_ = 0;
        impostor_->setDirty(true);
        draw(cam);
        return psnr(direct, pixels());
    }

    KbxRef<NyxImpostor> impostor_;
    std::vector<KbxRef<Square>> squares_;
    KbxRef<NyxCamera> camera_;
    int seen_ = 0;
};

TEST_F(NyxImpostorTest, RendersAgainOnlyWhenTheViewChangesEnough) {
    look(*camera_, 0, 0, 5);
    draw(*camera_);
    EXPECT_EQ(renders(), 1) << "a new camera renders";
    draw(*camera_);
    EXPECT_EQ(renders(), 0) << "an unchanged eye reuses";

    // Straight towards the node, the level unchanged: the line of sight
    // is the same, so the picture stays.
    look(*camera_, 0, 0, 4.9f);
    draw(*camera_);
    EXPECT_EQ(renders(), 0);
    // Any turn of the line of sight at the default tolerance renders.
    look(*camera_, 0.05f, 0, 4.9f);
    draw(*camera_);
    EXPECT_EQ(renders(), 1);

    // The tolerance bounds the parallax between the near and far side of
    // the model, which is a fraction of the eye's turn about it: at 2
    // degrees a 1-degree turn keeps the picture, a 20-degree one does not.
    impostor_->angle_tolerance_ = std::cos(2 * M_PI / 180);
    float const r = 4.9f;
    look(*camera_, r * std::sin(1 * M_PI / 180), 0, r * std::cos(1 * M_PI / 180));
    draw(*camera_);
    EXPECT_EQ(renders(), 0);
    look(*camera_, r * std::sin(20 * M_PI / 180), 0, r * std::cos(20 * M_PI / 180));
    draw(*camera_);
    EXPECT_EQ(renders(), 1);

    // Twice as far the picture would be half as large: a new level.
    look(*camera_, 2 * r * std::sin(20 * M_PI / 180), 0, 2 * r * std::cos(20 * M_PI / 180));
    draw(*camera_);
    EXPECT_EQ(renders(), 1);

    impostor_->setDirty(true);
    draw(*camera_);
    EXPECT_EQ(renders(), 1) << "a dirty mark renders";
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(NyxImpostorTest, EachCameraKeepsItsOwnPicture) {
    KbxRef<NyxCamera> other = drawtest::camera(width);
    look(*camera_, 0, 0, 5);
    look(*other, 3, 0, 4);
    draw(*camera_);
    draw(*other);
    EXPECT_EQ(renders(), 2);
    EXPECT_EQ(impostor_->cache_.size(), 2u);
    EXPECT_NE(impostor_->item(*camera_).texture.get(), impostor_->item(*other).texture.get());
    // Neither camera's frames disturb the other's picture.
    for (int i = 0; i < 2; ++i) draw(*camera_), draw(*other);
    EXPECT_EQ(renders(), 0);
}

TEST_F(NyxImpostorTest, FullScreenPictureIsRenewedByAnyMove) {
    // So close that the sphere (radius about 2) fills the view, the eye
    // still outside it.
    look(*camera_, 0, 0, 3.0f);
    draw(*camera_);
    EXPECT_EQ(renders(), 1);
    EXPECT_TRUE(impostor_->item(*camera_).full_screen);
    draw(*camera_);
    EXPECT_EQ(renders(), 0);
    look(*camera_, 0, 0, 2.95f);  // straight on, yet not kept
    draw(*camera_);
    EXPECT_EQ(renders(), 1);
}

TEST_F(NyxImpostorTest, ChildrenDrawnDirectlyWhenAskedOrFromInside) {
    look(*camera_, 0, 0, 5);
    impostor_->draw_mode_ = 1;
    draw(*camera_);
    EXPECT_EQ(renders(), 1);
    EXPECT_TRUE(impostor_->cache_.empty());
    // The eye inside the sphere.
    impostor_->draw_mode_ = 0;
    look(*camera_, 0, 0, 0.5f);
    draw(*camera_);
    EXPECT_EQ(renders(), 1);
    EXPECT_TRUE(impostor_->cache_.empty());
}

TEST_F(NyxImpostorTest, UnderAScaledTransformTheSphereScalesWithTheModel) {
    // Ten times enlarged, the model's sphere (radius about 2) is about 20
    // across the eye's units: an eye 10 units from its centre is inside.
    impostor_->recalcBSphere();
    float const r = impostor_->bs_radius_;
    ASSERT_GT(r, 1.5f);
    AmxTransform3f m;
    m.setScale(10);
    KbxRef<NyxTransform> big = new NyxTransform(&scene_, m);
    scene_.root_->deleteChild(impostor_.get());
    big->addChild(impostor_.get());
    scene_.root_->addChild(big.get());
    AmxPoint3f const c = impostor_->bs_center_;
    look(*camera_, 10 * c.x, 10 * c.y, 10 * c.z + 10);
    draw(*camera_);
    EXPECT_EQ(renders(), 1);
    EXPECT_TRUE(impostor_->cache_.empty()) << "drawn directly, not as a picture";

    // A tenth the size, 5 units away: a picture that fades over the last
    // radius (a tenth of r in the eye's units) before the far plane.
    m.setScale(0.1f);
    big->setTransMatrix(m);
    for (float const part : {0.5f, 0.25f}) {
        look(*camera_, 0.1f * c.x, 0.1f * c.y, 0.1f * c.z + 5);
        camera_->setNearFar(1, 5 + part * 0.1f * r);
        draw(*camera_);
        EXPECT_FALSE(impostor_->cache_.empty());
        EXPECT_NEAR(impostor_->color_->color_.a, part, 1e-3);
    }
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(NyxImpostorTest, TheNodesOwnStateShapesThePictureNotTheSquare) {
    // The node's state culls every face; the squares' own states take that
    // back, so the children are drawn, directly or into the picture. The
    // picture's square must not be culled by the node's state.
    KbxRef<NyxState> cull_all = new NyxState;
    cull_all->enable(GL_CULL_FACE);
    impostor_->state_ = cull_all;
    KbxRef<NyxState> no_cull = new NyxState;
    no_cull->disable(GL_CULL_FACE);
    for (auto const& square : squares_) square->state_ = no_cull;
    glCullFace(GL_FRONT_AND_BACK);
    look(*camera_, 0, 0, 5);
    double const db = directAgainstImpostor(*camera_);
    EXPECT_FALSE(impostor_->cache_.empty());
    EXPECT_GT(db, 25);
    auto const centre = readPixel(width / 2, height / 2);
    EXPECT_GT(centre[0] + centre[1] + centre[2], 0) << "the picture is there";
    glCullFace(GL_BACK);
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(NyxImpostorTest, PickingAndShadowsSeeTheChildren) {
    look(*camera_, 0, 0, 5);
    std::vector<KbxRef<NyxNode>> hits;
    EXPECT_GE(scene_.pick(camera_.get(), width / 2, height / 2, hits), 1);
    ASSERT_FALSE(hits.empty());
    EXPECT_NE(dynamic_cast<Square*>(hits.front().get()), nullptr);
    renders();

    // The depth pass draws the squares themselves, not a picture of them.
    camera_->apply();
    NyxShadowMapVisitor shadow(camera_.get());
    scene_.root_->accept(shadow);
    EXPECT_EQ(renders(), 1);
    EXPECT_TRUE(impostor_->cache_.empty());
}

TEST_F(NyxImpostorTest, FadesWithDistanceAndOverTime) {
    look(*camera_, 0, 0, 5);
    // Beyond the far plane by more than the radius: nothing, not even a render.
    camera_->setNearFar(1, 2);
    draw(*camera_);
    EXPECT_EQ(renders(), 0);
    EXPECT_EQ(readPixel(width / 2, height / 2)[3] + readPixel(width / 2, height / 2)[0], 0);

    camera_->setNearFar(1, 100);
    draw(*camera_);  // the picture first: the fade is read on the wall clock
    impostor_->fade_duration_ = 1000;
    impostor_->fade_start_ = KbxTime(KbxTime::localTime() - 500);
    draw(*camera_);
    // Half way, plus however long the frame took.
    EXPECT_GE(impostor_->color_->color_.a, 0.5f);
    EXPECT_LT(impostor_->color_->color_.a, 1.0f);
    EXPECT_NE(impostor_->fade_duration_, 0);
    impostor_->fade_start_ = KbxTime(KbxTime::localTime() - 2000);
    draw(*camera_);
    EXPECT_EQ(impostor_->color_->color_.a, 1.0f);
    EXPECT_EQ(impostor_->fade_duration_, 0) << "an ended fade is over";
}

TEST_F(NyxImpostorTest, WithoutPixelBufferNothingIsDrawn) {
    scene_.destroyPBuffer();
    KbxRef<NyxImpostor> bare = new NyxImpostor(&scene_);
    bare->addChild(drawtest::at(&scene_, 0, 0, 0, new Square(&scene_, NyxColor4f(1, 1, 1, 1))).get());
    scene_.root_->deleteChild(impostor_.get());
    scene_.root_->addChild(bare.get());
    look(*camera_, 0, 0, 5);
    for (int i = 0; i < 2; ++i) draw(*camera_);
    EXPECT_FALSE(bare->item(*camera_).texture);
    EXPECT_EQ(readPixel(width / 2, height / 2)[0], 0);
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(NyxImpostorTest, TextureLevelFollowsTheOnScreenSize) {
    struct Case {
        double radius, dist;
        int vpmax, level;
    } const cases[] = {
        {300, 2 * 256, 256, 8},   // 300 pixels: level 8, a 256 texture
        {3000, 2 * 2048, 2048, 11},
        {1, 2 * 256, 256, 0},     // below 2 pixels
        {2, 256, 256, 2},
    };
    for (Case const& c : cases)
        EXPECT_EQ(NyxImpostor::textureLevel(c.radius, c.dist, c.vpmax), c.level) << c.radius << " " << c.dist;
}

// At these distances the model asks for level 7: a 128-pixel picture drawn
// about 1.8 times enlarged. Flat squares then differ from direct drawing
// only in the band of a pixel or two along each edge that linear filtering
// blurs: 27 to 30 dB on llvmpipe. The same picture on a square only 5 %
// too large shifts every edge by several pixels at full contrast and falls
// to about 21 dB. 25 dB lies between the two with margin on both sides.
TEST_F(NyxImpostorTest, PictureMatchesDirectDrawing) {
    constexpr double threshold = 25;
    for (auto const& eye : {AmxPoint3f(0, 0, 5), AmxPoint3f(2, 1.5f, 4), AmxPoint3f(-4, 0.5f, 2.5f)}) {
        look(*camera_, eye.x, eye.y, eye.z);
        double const db = directAgainstImpostor(*camera_);
        EXPECT_GT(db, threshold) << eye.x << " " << eye.y << " " << eye.z;
    }
    // The check can fail: the same picture on a square 5 % too large.
    look(*camera_, 0, 0, 5);
    impostor_->draw_mode_ = 1;
    draw(*camera_);
    std::vector<unsigned char> const direct = pixels();
    impostor_->draw_mode_ = 0;
    draw(*camera_);
    EXPECT_GT(psnr(direct, pixels()), threshold);
    impostor_->item(*camera_).half_size *= 1.05;
    draw(*camera_);
    EXPECT_LT(psnr(direct, pixels()), threshold);
    EXPECT_EQ(glErrors(), 0u);
}

}  // namespace
