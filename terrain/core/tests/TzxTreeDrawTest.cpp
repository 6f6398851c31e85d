// Trees drawn on llvmpipe through the forest generator's pass: placed on the
// tile by their matrices, full models near and billboards far, the same
// picture with the instancing program as with the model-view stack, the
// same picture from one draw per tile batch as from one draw per tree, and
// the elevations asked level by level as the levels come into view.

#include <GL/gl.h>
#include <GL/glext.h>

#include <array>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "GLTestSupport.h"
#include "NyxContext.h"
#include "NyxGL.h"
#include "TileScenery.h"
#include "forest/ARBProgram.h"
#include "forest/TzxForestGen.h"
#include "forest/TzxTreeTile.h"
#include "NyxTexture2D.h"

using namespace tiletest;

namespace {

constexpr double half = 0.0005;  // degrees: the tree tile is about 110 m across

class TzxTreeDrawTest : public vttest::GLContextTest {
protected:
    void SetUp() override {
        GLContextTest::SetUp();
        NyxGL::initExtensions();
        // One tree type: two crossed quads 4 m high standing along -z (up);
        // its billboard the first of them.
        float const quads[8][3] = {{-1, 0, 0}, {1, 0, 0}, {1, 0, -4}, {-1, 0, -4},
                                   {0, -1, 0}, {0, 1, 0}, {0, 1, -4}, {0, -1, -4}};
        for (auto const& v : quads) {
            gen_.vertices_->addPoint3d(AmxPoint3d(v[0], v[1], v[2]));
            gen_.tex_coords_->addPoint3d(AmxPoint3d(0.5, 0.5, 0.0));
        }
        gen_.models_.emplace_back(new NyxIndexArray16(GL_TRIANGLES));
        gen_.bb_models_.emplace_back(new NyxIndexArray16(GL_TRIANGLES));
        for (int q = 0; q < 2; ++q)
            for (int i : {0, 1, 2, 0, 2, 3}) {
                gen_.models_[0]->addIndex(4 * q + i);
                if (q == 0) gen_.bb_models_[0]->addIndex(i);
            }
        gen_.num_levels_ = 1;
        gen_.near_distance_ = 1000.0;
        if (NyxGL::hasARBVertexProgram())
            gen_.program_ = new ARBProgram(GL_VERTEX_PROGRAM_ARB, VT_SHADER_DIR "/vertexProgramInstancing.vp");

        tile_ = new TzxTreeTile(&gen_, nullptr, lat_c - half, lon_c - half, lat_c + half, lon_c + half);
        tile_->center_ = TzxTools::geoToXYZ(lat_c, lon_c, 0.0);
        TzxTools::calcEarthToLocal(lat_c, lon_c, tile_->transform_);
        tile_->transform_.transposeRot();
        tile_->levels_.resize(1);
        // Nine trees on a grid, each turned its own way.
        for (int i = 0; i < 9; ++i) {
            TzxTree t(0);
            t.lat_pos = static_cast<std::uint16_t>(10000 + 22767 * (i / 3));
            t.lon_pos = static_cast<std::uint16_t>(10000 + 22767 * (i % 3));
            t.setScale(128);
            t.setRotation(static_cast<std::uint8_t>(28 * i));
            tile_->levels_[0].trees.push_back(t);
        }
        glViewport(0, 0, width, height);
    }
    void TearDown() override {
        tile_ = nullptr;
        delete gen_.program_;
        gen_.program_ = nullptr;
        TzxTerrain::curr_origin_ = AmxPoint3d(0, 0, 0);
        TzxTerrain::cam_pos_ = AmxPoint3d(0, 0, 0);
        GLContextTest::TearDown();
    }

    // One frame seen from 150 m south of the tile's centre, 3 m up.
    std::vector<std::array<uint8_t, 4>> draw(bool instanced) {
        View v(lat_c - 150.0 * Tzx::meters_to_deg, lon_c, 3.0, lat_c, lon_c, 3.0, width, height);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(v.camera.getProjectionMatrix().m_);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        gen_.has_vertex_program_ = instanced;
        // The matrices are stored for the path that draws them.
        tile_->levels_[0].last_lat = -999.0;
        glClearColor(0, 0, 0.5f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        Tzx::num_trees_l0 = Tzx::num_trees_l1 = 0;
        gen_.tiles_.push_back(tile_);
        gen_.redraw(v.camera, v.view);
        EXPECT_TRUE(gen_.tiles_.empty());
        EXPECT_EQ(glErrors(), 0u);
        std::vector<std::array<uint8_t, 4>> pixels;
        for (int y = 0; y < height; y += 2)
            for (int x = 0; x < width; x += 2) pixels.push_back(readPixel(x, y));
        return pixels;
    }
    // Without a tree texture the trees are drawn in their colour, white.
    static bool isTree(std::array<uint8_t, 4> const& px) { return px[0] > 64; }
    static int treePixels(std::vector<std::array<uint8_t, 4>> const& p) {
        int n = 0;
        for (auto const& px : p) n += isTree(px);
        return n;
    }

    NyxContext context_;
    TzxForestGen gen_{nullptr};
    KbxRef<TzxTreeTile> tile_;
};

TEST_F(TzxTreeDrawTest, InstancedAndPlainDrawTheSameTrees) {
    if (!gen_.program_) GTEST_SKIP() << "no ARB vertex programs";
    for (double impostor : {750.0, 10.0}) {
        SCOPED_TRACE(impostor);
        gen_.impostor_distance_ = impostor;
        auto const instanced = draw(true);
        bool const far = impostor < 100.0;
        EXPECT_EQ(tile_->num_models_, far ? 0 : 9);
        EXPECT_EQ(tile_->num_billboards_, far ? 9 : 0);
        EXPECT_EQ(Tzx::num_trees_l0 + Tzx::num_trees_l1, 9);
        auto const plain = draw(false);
        int const n = treePixels(instanced);
        EXPECT_GT(n, 100);
        EXPECT_NEAR(treePixels(plain), n, n / 50 + 2);
        int differ = 0;
        for (std::size_t i = 0; i < plain.size(); ++i) differ += plain[i] != instanced[i];
        EXPECT_LE(differ, static_cast<int>(plain.size() / 200));
        // The middle tree stands in the middle of the picture, on the ground.
        EXPECT_TRUE(isTree(readPixel(width / 2, height / 2 - 2)));
        EXPECT_FALSE(isTree(readPixel(width / 2, height - 2))) << "sky above the trees";
    }
    EXPECT_EQ(context_.stackDepth(), 0u);
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_PROGRAM_ARB));
}

TEST_F(TzxTreeDrawTest, BillboardsFaceTheCamera) {
    // Far trees are one quad each; turned to the camera it shows its face,
    // not its edge, wherever the tree's own rotation pointed it.
    gen_.impostor_distance_ = 10.0;
    int const billboards = treePixels(draw(false));
    gen_.bb_models_[0] = gen_.models_[0];
    gen_.impostor_distance_ = 750.0;
    int const models = treePixels(draw(false));
    // A face-on quad covers about as much as the crossed quads do at most.
    EXPECT_GT(billboards, models / 2);
}

TEST_F(TzxTreeDrawTest, TreesWaitForTheirGroundAndLevelsAppearByDistance) {
    gen_.num_levels_ = 2;
    gen_.near_distance_ = 50.0;
    gen_.far_distance_ = 1050.0;
    tile_->levels_.resize(2);
    tile_->levels_[1].trees = tile_->levels_[0].trees;
    // At 150 m: t = 0.9, L' = 0.8, level 0 full, level 1 fading in.
    int full = 0, fading = 0;
    float alpha = 0.0f;
    TzxTreeTile::chooseLevels(150.0, 50.0, 1050.0, 2, full, fading, alpha);
    ASSERT_EQ(full, 1);
    ASSERT_EQ(fading, 1);
    draw(false);
    EXPECT_EQ(tile_->num_models_, 9) << "the fading level is not counted as full";
    EXPECT_EQ(Tzx::num_trees_l1, 18);
    // Without a TIN tile nothing is asked for; the trees stand at sea level.
    EXPECT_EQ(tile_->elev_level_, -1);
}

// What the trees' pass leaves of the client arrays and buffers: a batch
// must put back the shared arrays the context's record holds.
struct ArrayState {
    GLint client_unit, array_buffer, element_buffer, vertex_buffer, tc_on[4], tc_buffer[4];
    bool operator==(ArrayState const&) const = default;
};

ArrayState arrayState() {
    ArrayState a{};
    glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &a.client_unit);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &a.array_buffer);
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &a.element_buffer);
    glGetIntegerv(GL_VERTEX_ARRAY_BUFFER_BINDING, &a.vertex_buffer);
    for (int u = 0; u < 4; ++u) {
        glClientActiveTexture(GL_TEXTURE0 + u);
        a.tc_on[u] = glIsEnabled(GL_TEXTURE_COORD_ARRAY);
        glGetIntegerv(GL_TEXTURE_COORD_ARRAY_BUFFER_BINDING, &a.tc_buffer[u]);
    }
    glClientActiveTexture(static_cast<GLenum>(a.client_unit));
    return a;
}

TEST_F(TzxTreeDrawTest, OneDrawPerTileBatchGivesThePictureOfOneDrawPerTree) {
    if (!gen_.program_) GTEST_SKIP() << "no ARB vertex programs";
    // Two tree types textured red and green; three levels of crowded,
    // overlapping trees, the last fading in blended without depth writes,
    // where the order of the trees shows in the colours.
    std::vector<unsigned char> texels = {255, 0, 0, 255, 0, 255, 0, 255};
    gen_.texture_ = new NyxTexture2D;
    gen_.texture_->setMinFilter(GL_NEAREST);
    gen_.texture_->setImage(NyxImage(texels, 2, 1, NyxImage::RGBA_32), 0);
    gen_.state_.setTexture(gen_.texture_.get(), 0);
    int const first_green = gen_.vertices_->getSize();
    for (int i = 0; i < first_green; ++i) {
        gen_.vertices_->addPoint3d(gen_.vertices_->getPoint3d(i));
        gen_.tex_coords_->addPoint3d(AmxPoint3d(0.75, 0.5, 0.0));
    }
    for (int i = 0; i < first_green; ++i) gen_.tex_coords_->setPoint3d(i, AmxPoint3d(0.25, 0.5, 0.0));
    for (auto* list : {&gen_.models_, &gen_.bb_models_}) {
        list->emplace_back(new NyxIndexArray16(GL_TRIANGLES));
        for (int k = 0; k < (*list)[0]->getSize(); ++k) list->back()->addIndex((*list)[0]->getIndex(k) + first_green);
    }
    gen_.num_levels_ = 3;
    gen_.near_distance_ = 50.0;
    gen_.far_distance_ = 2050.0;
    tile_->levels_.assign(3, {});
    srandom(7);
    for (auto& level : tile_->levels_)
        for (int i = 0; i < 60; ++i) {
            TzxTree t(static_cast<int>(random() % 2));
            t.lat_pos = static_cast<std::uint16_t>(random() % 65536);
            t.lon_pos = static_cast<std::uint16_t>(random() % 65536);
            t.setScale(static_cast<std::uint8_t>(random() % 256));
            t.setRotation(static_cast<std::uint8_t>(random() % 256));
            level.trees.push_back(t);
        }
    // At 150 m: levels 0 and 1 full, level 2 fading in at half alpha.
    int full = 0, fading = 0;
    float alpha = 0.0f;
    TzxTreeTile::chooseLevels(150.0, 50.0, 2050.0, 3, full, fading, alpha);
    ASSERT_EQ(full, 2);
    ASSERT_EQ(fading, 2);
    ASSERT_LT(alpha, 0.9f);

    ArrayState const before = arrayState();
    auto pass = [&](bool batch, double impostor) {
        Tzx::batch_trees = batch;
        gen_.impostor_distance_ = impostor;
        for (auto& level : tile_->levels_) level.last_lat = -999.0;
        auto pixels = draw(true);
        Tzx::batch_trees = true;
        return pixels;
    };
    for (double impostor : {750.0, 150.0, 10.0}) {
        SCOPED_TRACE(impostor);
        auto const one_by_one = pass(false, impostor);
        int const single_draws = gen_.drawCalls();
        int const billboards = tile_->num_billboards_, models = tile_->num_models_;
        ArrayState const after_single = arrayState();
        auto const batched = pass(true, impostor);
        EXPECT_EQ(single_draws, 180);
        EXPECT_EQ(gen_.drawCalls(), 2) << "the full levels in one draw, the fading one in another";
        EXPECT_EQ(tile_->num_billboards_, billboards);
        EXPECT_EQ(tile_->num_models_, models);
        EXPECT_EQ(arrayState(), after_single);
        int red = 0, green = 0, differ = 0;
        for (std::size_t i = 0; i < batched.size(); ++i) {
            differ += batched[i] != one_by_one[i];
            red += batched[i][0] > 100 && batched[i][1] < 60;
            green += batched[i][1] > 100 && batched[i][0] < 60;
        }
        EXPECT_EQ(differ, 0);
        EXPECT_GT(red, 200);
        EXPECT_GT(green, 200);
    }
    EXPECT_EQ(arrayState(), before);
    EXPECT_EQ(context_.stackDepth(), 0u);
    EXPECT_EQ(context_.vertexStackDepth(), 0u);
}

TEST_F(TzxTreeDrawTest, ABatchFollowsItsTreesWhenTheyMove) {
    if (!gen_.program_) GTEST_SKIP() << "no ARB vertex programs";
    gen_.impostor_distance_ = 750.0;
    auto const before = draw(true);
    // The same trees moved by the camera's 50 m rule: recomputed matrices
    // must reach the batch, not the first frame's copy.
    for (TzxTree& t : tile_->levels_[0].trees) t.lon_pos = static_cast<std::uint16_t>(t.lon_pos + 8000);
    auto const moved = draw(true);
    Tzx::batch_trees = false;
    for (auto& level : tile_->levels_) level.last_lat = -999.0;
    auto const single = draw(true);
    Tzx::batch_trees = true;
    EXPECT_NE(moved, before);
    EXPECT_EQ(moved, single);
}

}  // namespace
