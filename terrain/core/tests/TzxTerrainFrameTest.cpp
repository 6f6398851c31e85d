// The terrain's per-frame work on the software renderer: a viewpoint that
// moves across a builder scenery streams tiles in ahead and out behind with
// the tile cache bounded, and tile textures live under the scene's texture
// manager (evicted least recently drawn first, the root's never).

#include <GL/gl.h>

#include <functional>

#include <gtest/gtest.h>

#include "CountingBlock.h"
#include "GLTestSupport.h"
#include "KbxThread.h"
#include "NyxContext.h"
#include "NyxGL.h"
#include "TerrainFileSet.h"
#include "TileScenery.h"
#include "TzxDataReaderThread.h"
#include "forest/TzxForestGen.h"
#include "objects/TzxShadowObject.h"
#include "requests/TzxTerrainReader.h"

using namespace tiletest;

namespace {

class TzxTerrainFrameTest : public vttest::GLContextTest {
protected:
    void SetUp() override {
        vttest::GLContextTest::SetUp();
        NyxGL::initExtensions();
        Tzx::data_reader_sleep = 100;
    }
    void TearDown() override {
        Tzx::data_reader_sleep = 2000;
        Tzx::use_textures = false;
        TzxTerrain::memsize_ = 0;
        TzxTerrain::max_memsize_ = 30000000;
        TzxTerrain::curr_origin_ = AmxPoint3d(0, 0, 0);
        TzxTerrain::cam_pos_ = AmxPoint3d(0, 0, 0);
        vttest::GLContextTest::TearDown();
    }

    // Takes over finished requests until the reader has nothing left, as
    // the frames of a few seconds would.
    static void drain(TzxTerrain& t) {
        for (int i = 0; i < 4000; ++i) {
            if (t.processFinishedData()) continue;
            if (t.data_reader_->isIdle()) return;
            KbxThread::usleep(200);
        }
        ADD_FAILURE() << "the reader never finished";
    }

    NyxScene scene_;
    NyxContext context_;
};

// Every tile's last use put back by s seconds.
void age(TzxTile* tile, std::uint32_t s) {
    tile->access_time_ -= s;
    if (auto* q = dynamic_cast<TzxQuadTile*>(tile))
        for (auto& c : q->children_)
            if (c) age(c.get(), s);
}

int liveTinTiles(TzxTerrain const& t) {
    int n = 0;
    for (TzxTinTile* p : t.tin_grid_) n += p != nullptr;
    return n;
}

TEST_F(TzxTerrainFrameTest, AMovingViewpointStreamsTilesInAndOutWithinTheBudget) {
    TzxRidgeField const ridge(lat_c, lon_c, 300.0, 500.0, 6000.0);
    FileSet set(ridge, params(32000.0, 5, 3));
    ASSERT_TRUE(set.ok);
    KbxRef<TzxTerrain> t(new TzxTerrain(&scene_));
    ASSERT_TRUE(t->initialize(set.base()));
    ASSERT_EQ(t->nlon_, 16);
    // Always above the budget: tiles unused for 150 s go at each cleanup.
    TzxTerrain::max_memsize_ = 1;

    int const steps = 32;
    int most = 0;
    double const lat = lat_c + 0.3 * t->dlat_;
    for (int i = 0; i <= steps; ++i) {
        double const lon = t->lon_min_ + (t->lon_max_ - t->lon_min_) * (0.02 + 0.96 * i / steps);
        double const ground = ridge.height(lat, lon);
        View v(lat, lon, ground + 300.0, lat, lon + 0.03, ground, width, height, 60.0);
        // A few frames at each place: tiles made in one ask for their levels in the next.
        for (int f = 0; f < 3; ++f) {
            glViewport(0, 0, width, height);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            v.camera.apply();
            glMatrixMode(GL_MODELVIEW);
            ++scene_.frame_;
            t->redraw(v.camera, v.view);
            drain(*t);
        }
        // The ground under the aircraft is there, from a loaded TIN tile.
        TzxTinTile const* under = t->tinTile(int((lat - t->lat_min_) / t->dlat_), int((lon - t->lon_min_) / t->dlon_));
        ASSERT_NE(under, nullptr) << i;
        if (i == 0) {
            ASSERT_EQ(under->col_, 0);
        }
        EXPECT_GE(under->loaded_level_, 0) << i;
        double const h = t->calcElevation(lat, lon, 0.0);
        ASSERT_NE(h, TzxGroundQuery::no_data) << i;
        EXPECT_NEAR(h, ground, under->level_errors_[0] + 0.5) << i;
        most = std::max(most, liveTinTiles(*t));
        // A minute passes before the next frame, and the cleanup is due.
        age(t->root_tile_.get(), 60);
        t->cleanup_time_ = KbxTime(KbxTime::localTime() - 21000);
    }
    EXPECT_EQ(glErrors(), 0u);
    // Never the whole scenery at once, and nothing left behind the start.
    EXPECT_GT(most, 0);
    EXPECT_LT(most, t->nlat_ * t->nlon_ / 3);
    for (int r = 0; r < t->nlat_; ++r) EXPECT_EQ(t->tinTile(r, 0), nullptr) << r;
    EXPECT_GT(TzxTerrain::memsize_, 0);
}

TEST_F(TzxTerrainFrameTest, TileTexturesAreEvictedLeastRecentlyDrawnFirstButNeverTheRoot) {
    if (!NyxGL::hasTextureCompressionS3TC()) GTEST_SKIP() << "no S3TC";
    // Tile textures only: the forest's texture would share the budget.
    struct NoForest {
        bool was = Tzx::use_forest;
        NoForest() { Tzx::use_forest = false; }
        ~NoForest() { Tzx::use_forest = was; }
    } const no_forest;
    TzxBuildParams p = params(8000.0, 3, 2);
    p.tex_size = 16;
    FileSet set(TzxConeField(lat_c, lon_c, 300.0, 500.0, 3000.0), p);
    ASSERT_TRUE(set.ok);
    KbxRef<TzxTerrain> t(new TzxTerrain(&scene_));
    ASSERT_TRUE(t->initialize(set.base()));
    NyxTextureManager& manager = scene_.texture_manager_;
    drain(*t);
    TzxTexture* root = t->root_tile_->texture_.get();
    ASSERT_EQ(root->state_, TzxTexture::LOADED);
    ASSERT_TRUE(root->texture_ && root->texture_->pinned_);
    EXPECT_EQ(manager.getUsedBytes(), root->texture_->bytes_);

    // The four quadrants' textures, read at once.
    auto* quad = static_cast<TzxQuadTile*>(t->root_tile_.get());
    std::vector<TzxTile*> tiles;
    for (int d = 0; d < 4; ++d) {
        TzxTile* q = quad->createChild(d);
        ASSERT_EQ(q->getCreateTexture()->state_, TzxTexture::REQUESTED);
        ASSERT_TRUE(t->data_reader_->forceTextureRequest(q));
        ASSERT_EQ(q->texture_->state_, TzxTexture::LOADED);
        tiles.push_back(q);
    }
    int const one = tiles[0]->texture_->texture_->bytes_;
    ASSERT_EQ(manager.getUsedBytes(), root->texture_->bytes_ + 4 * one);

    // Drawn last, the first one is the most recently used; the budget
    // keeps room for the root and one more.
    tzxBindTileTexture(tiles[0]);
    int const used = manager.getUsedBytes();
    manager.setMaxMemUsage(used, float(root->texture_->bytes_ + one) / float(used) + 1e-4f);
    EXPECT_EQ(manager.cleanup(), 3 * one);
    EXPECT_FALSE(root->checkEvicted());
    EXPECT_FALSE(tiles[0]->texture_->checkEvicted());
    for (int d = 1; d < 4; ++d) {
        TzxTexture* tex = tiles[d]->texture_.get();
        EXPECT_TRUE(tex->checkEvicted()) << d;
        EXPECT_EQ(tex->state_, TzxTexture::NOT_LOADED);
        // Drawn again, it is asked for again.
        EXPECT_EQ(tiles[d]->getCreateTexture()->state_, TzxTexture::REQUESTED);
    }
    // Unloading by hand: never the root, and only what is on the card.
    EXPECT_FALSE(root->unload());
    EXPECT_TRUE(tiles[0]->texture_->unload());
    EXPECT_EQ(tiles[0]->texture_->state_, TzxTexture::NOT_LOADED);
    EXPECT_FALSE(tiles[0]->texture_->unload());
    EXPECT_EQ(manager.getUsedBytes(), root->texture_->bytes_);
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(TzxTerrainFrameTest, ShadowsRenderOnlyForEnabledObjectsOverVisibleTiles) {
    FileSet set(TzxPlaneField(lat_c, lon_c, 300.0, 0.0, 0.0), params(8000.0, 3, 2));
    ASSERT_TRUE(set.ok);
    KbxRef<TzxTerrain> t(new TzxTerrain(&scene_));
    ASSERT_TRUE(t->initialize(set.base()));
    auto shadowAt = [&](double lat, double lon) {
        KbxRef<TzxGeoGfxNode> node = new TzxGeoGfxNode(&scene_, Tzx::COOSYS_SURFACE);
        node->setPosition(lat, lon, 320.0);
        node->addChild(new CountingBlock(&scene_, 10.0f, 10.0f, 10.0f));
        KbxRef<TzxShadowObject> so = new TzxShadowObject(node.get(), 64);
        so->light_dir_[0] = 0.0f, so->light_dir_[1] = 0.0f, so->light_dir_[2] = 1.0f;
        so->up_[0] = 1.0f, so->up_[1] = 0.0f, so->up_[2] = 0.0f;
        return so;
    };
    KbxRef<TzxShadowObject> near = shadowAt(lat_c, lon_c);
    KbxRef<TzxShadowObject> off = shadowAt(lat_c + 0.001, lon_c);
    off->enabled_ = false;
    KbxRef<TzxShadowObject> away = shadowAt(lat_c + 5.0, lon_c);  // over no tile
    t->shadow_objects_ = {near, off, away, near};

    View v(lat_c, lon_c, 1500.0, lat_c + 1e-7, lon_c, 0.0, width, height, 60.0);
    for (int f = 0; f < 3; ++f) {
        v.camera.apply();
        ++scene_.frame_;
        t->redraw(v.camera, v.view);
        drain(*t);
    }
    EXPECT_TRUE(near->map_valid_);
    EXPECT_FALSE(off->map_valid_);
    EXPECT_FALSE(away->map_valid_);

    // Listed twice, removed once.
    t->removeShadowObject(near.get());
    ASSERT_EQ(t->shadow_objects_.size(), 3u);
    EXPECT_EQ(t->shadow_objects_[0].get(), off.get());
    EXPECT_EQ(t->shadow_objects_[2].get(), near.get());
    t->removeShadowObject(nullptr);
    EXPECT_EQ(t->shadow_objects_.size(), 3u);
    EXPECT_EQ(glErrors(), 0u);
}

}  // namespace
