// Tile models: made by the factory, drawn by the TIN tiles that list them
// once per frame however many list them (their shadows likewise once per
// shadow), placed by their offset from the drawing origin.

#include <GL/gl.h>

#include <gtest/gtest.h>

#include "CountingBlock.h"
#include "GLTestSupport.h"
#include "NyxContext.h"
#include "NyxGL.h"
#include "NyxGroup.h"
#include "NyxImage.h"
#include "NyxLightSource.h"
#include "NyxMaterialAttribute.h"
#include "NyxState.h"
#include "NyxTexture2D.h"
#include "TileScenery.h"
#include "objects/TzxShadowObject.h"
#include "objects/TzxTileModel.h"
#include "objects/TzxTileModelFactory.h"

using namespace tiletest;

namespace {

class TzxTileModelTest : public vttest::GLContextTest {
protected:
    void SetUp() override {
        vttest::GLContextTest::SetUp();
        NyxGL::initExtensions();
        Tzx::use_textures = false;
    }
    NyxContext context_;
};

TEST_F(TzxTileModelTest, SharedModelDrawsOncePerFrameAtItsOffset) {
    Scenery s;
    TzxFractalField const hills(lat_c, lon_c, 11, 900.0, 250.0, 2500.0, 5);
    ASSERT_TRUE(s.open(hills, params(8000.0, 3, 3)));
    s.loadAll();
    View v(lat_c, lon_c, 2500.0, lat_c + 1e-7, lon_c, 0.0, width, height, 60.0);
    // Past frame 0, which a new model's stamp names.
    refine(s, v);
    refine(s, v);

    KbxRef<TzxTileModelFactory> factory = new TzxTileModelFactory;
    CountingBlock* block = new CountingBlock(&s.scene_, 20.0f, 20.0f, 20.0f);
    AmxPoint3d const pos = TzxTools::geoToXYZ(lat_c, lon_c, 900.0);
    KbxRef<TzxTileModel> model = factory->createTileModel(pos, block);
    KbxRef<TzxTileModel> empty = factory->createTileModel(pos, nullptr);
    EXPECT_EQ(model->frame_stamp_, 0);
    EXPECT_EQ(model->node_.get(), block);

    // Two cells drawn in this frame both list it (it stands on their border).
    std::vector<TzxTinTile*> drawn;
    for (TzxTinTile* t : s.terrain_.tin_grid_)
        if (t && t->activeInFrame(s.scene_.frame_)) drawn.push_back(t);
    ASSERT_GE(drawn.size(), 2u);
    for (TzxTinTile* t : {drawn[0], drawn[1]}) {
        t->tile_models_.push_back(model);
        t->tile_models_.push_back(empty);
    }

    // The models' visitors keep a counted reference to the camera.
    KbxRef<NyxCamera> cam = new NyxCamera(v.camera);
    auto frame = [&] {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        cam->apply();
        s.root()->render(*cam, v.view);
    };
    frame();
    EXPECT_EQ(block->draws_, 1);
    EXPECT_EQ(model->frame_stamp_, s.scene_.frame_);
    // The same frame again: stamped, skipped.
    frame();
    EXPECT_EQ(block->draws_, 1);

    // Placed at its offset from the drawing origin under the camera's view.
    AmxVector3d const d = pos - TzxTerrain::curr_origin_;
    AmxTransform3f t;
    t.setTranslate(AmxVector3f(float(d.x), float(d.y), float(d.z)));
    AmxTransform3f const want = v.view * t;
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(block->last_modelview_.m_[i], want.m_[i], 1e-3 * (1 + std::abs(want.m_[i])));

    // With a shadow on both cells: drawn once more for it, by the first.
    KbxRef<TzxGeoGfxNode> caster = new TzxGeoGfxNode(&s.scene_, Tzx::COOSYS_SURFACE);
    caster->setPosition(lat_c, lon_c, 920.0);
    caster->addChild(new CountingBlock(&s.scene_, 5.0f, 5.0f, 5.0f));
    KbxRef<TzxShadowObject> so = new TzxShadowObject(caster.get(), 64);
    refine(s, v);
    for (TzxTinTile* t : {drawn[0], drawn[1]}) t->shadows_.push_back(so);
    frame();
    EXPECT_EQ(block->draws_, 3);
    EXPECT_EQ(glErrors(), 0u);
}

// A model drawn as a tile leaves GL after its own texture: lit by the
// scene's light, in its material's colour, not darkened by that texture.
TEST_F(TzxTileModelTest, LitModelShowsItsMaterialColourOverTheTilesTexture) {
    NyxScene scene;
    // A blue tile texture bound through the context, and the texture
    // coordinate its last vertex left.
    KbxRef<NyxTexture2D> tile_texture = new NyxTexture2D;
    tile_texture->setImage(NyxImage(std::vector<unsigned char>{0, 0, 255, 255}, 1, 1, NyxImage::RGBA_32), 0);
    auto bindTileTexture = [&] {
        NyxState s;
        s.setTexture(tile_texture.get(), 0);
        s.enableTexture(GL_TEXTURE_2D, 0);
        context_.apply(s);
        glTexCoord2f(0.5f, 0.5f);
    };

    // A box of the model's own red, lit.
    KbxRef<NyxGroup> node = new NyxGroup(&scene);
    node->state_ = new NyxState;
    node->state_->enable(GL_LIGHTING);
    KbxRef<NyxDiffuse> diffuse = new NyxDiffuse;
    diffuse->setColor(GL_FRONT_AND_BACK, {0.8f, 0.1f, 0.1f, 1});
    KbxRef<NyxAmbient> ambient = new NyxAmbient;
    ambient->setColor(GL_FRONT_AND_BACK, {0.4f, 0.05f, 0.05f, 1});
    node->state_->addAttribute(diffuse.get());
    node->state_->addAttribute(ambient.get());
    node->addChild(new CountingBlock(&scene, 5.0f, 5.0f, 5.0f));
    KbxRef<TzxTileModelFactory> factory = new TzxTileModelFactory;
    KbxRef<TzxTileModel> model = factory->createTileModel(AmxPoint3d(0, 0, 0), node.get());

    // Looking at its +z face from 40 m, the light behind the eye.
    KbxRef<NyxCamera> camera = new NyxCamera;
    camera->viewport_ = {0, 0, width, height};
    camera->setPerspective(40.0, 1.0, 1.0, 1000.0);
    camera->setLookAt(AmxPoint3f(0, 0, 40), AmxPoint3f(0, 0, 0), AmxVector3f(0, 1, 0));
    KbxRef<NyxLightSource> sun = new NyxLightSource(&scene);
    sun->position_[2] = 1.0f;

    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    camera->apply();
    sun->place(camera->view_matrix_, context_);
    bindTileTexture();
    model->render(*camera, camera->view_matrix_, AmxPoint3d(0, 0, 0), 1);
    glFinish();
    // Full diffuse light plus the ambient: the material's red, unclamped
    // green and blue as small.
    auto const px = readPixel(width / 2, height / 2);
    EXPECT_GT(px[0], 200) << int(px[0]) << " " << int(px[1]) << " " << int(px[2]);
    EXPECT_LT(px[1], 60);
    EXPECT_LT(px[2], 60);
    // The next tile binds its texture again.
    bindTileTexture();
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(glErrors(), 0u);
}

TEST(TzxTileModel, StampedOrEmptyModelsDrawNothing) {
    NyxScene scene;
    KbxRef<NyxCamera> camera = new NyxCamera;
    CountingBlock* block = new CountingBlock(&scene, 1.0f, 1.0f, 1.0f);
    KbxRef<TzxTileModel> model = new TzxTileModel(AmxPoint3d(0, 0, 0), block);
    model->frame_stamp_ = 7;
    model->render(*camera, AmxTransform3f(), AmxPoint3d(0, 0, 0), 7);
    model->renderShadow(*camera, AmxTransform3f(), AmxPoint3d(0, 0, 0), 7);
    EXPECT_EQ(block->draws_, 0);
    KbxRef<TzxTileModel> empty = new TzxTileModel(AmxPoint3d(0, 0, 0), nullptr);
    empty->render(*camera, AmxTransform3f(), AmxPoint3d(0, 0, 0), 1);
    empty->renderShadow(*camera, AmxTransform3f(), AmxPoint3d(0, 0, 0), 1);
}

}  // namespace
