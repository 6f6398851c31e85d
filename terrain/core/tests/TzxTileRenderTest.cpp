// Tiles drawn on the software renderer: neighbouring TIN levels meet
// without cracks, the edge variants follow the neighbours, display lists are
// kept while their key holds, and large index arrays go to element buffers.

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "GLTestSupport.h"
#include "NyxArrayData.h"
#include "NyxContext.h"
#include "NyxGL.h"
#include "TileScenery.h"

using namespace tiletest;

namespace {

class TzxTileRenderTest : public vttest::GLContextTest {
protected:
    void SetUp() override {
        vttest::GLContextTest::SetUp();
        NyxGL::initExtensions();
        Tzx::use_textures = false;
        Tzx::use_display_lists = true;
    }
    void TearDown() override {
        Nyx::use_vbo = false;
        Nyx::min_idx_vbo_size = 500;
        Tzx::use_display_lists = true;
        vttest::GLContextTest::TearDown();
    }

    // Clears to red, draws white from the view, and counts red pixels.
    template <class Draw>
    int backgroundPixels(View& view, Draw draw) {
        view.beginPlainFrame(1, 0, 0);
        glDisable(GL_TEXTURE_2D);
        draw();
        glFinish();
        std::vector<std::uint8_t> px(width * height * 4);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        int red = 0;
        for (int i = 0; i < width * height; ++i)
            if (px[4 * i] > 200 && px[4 * i + 1] < 50) ++red;
        return red;
    }

    NyxContext context_;
};

TEST_F(TzxTileRenderTest, NeighbouringLevelsMeetWithoutCracks) {
    Scenery s;
    TzxFractalField const hills(lat_c, lon_c, 11, 900.0, 250.0, 2500.0, 5);
    ASSERT_TRUE(s.open(hills, params(8000.0, 3, 4)));
    s.loadAll();
    View view = downView(s, 4000.0);
    // Every mix of levels side by side, all drawn in this frame.
    for (int shift = 0; shift < 4; ++shift) {
        ++s.scene_.frame_;
        for (TzxTinTile* t : s.terrain_.tin_grid_) {
            t->wanted_level_ = static_cast<std::int8_t>((t->row_ * 3 + t->col_ + shift) % 4);
            t->frame_stamp_ = s.scene_.frame_;
        }
        int const red = backgroundPixels(view, [&] {
            for (TzxTinTile* t : s.terrain_.tin_grid_) t->render(view.camera, view.view);
        });
        EXPECT_EQ(red, 0) << shift;
    }
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(TzxTileRenderTest, RefinedTreeDrawsGroundEverywhere) {
    Scenery s;
    TzxFractalField const hills(lat_c, lon_c, 11, 900.0, 250.0, 2500.0, 5);
    ASSERT_TRUE(s.open(hills, params(16000.0, 4, 4)));
    // Near the ground quad tiles, TIN tiles and their levels mix.
    for (double alt : {1400.0, 2500.0, 5000.0}) {
        View view = downView(s, alt);
        for (int frame = 0; frame < 6; ++frame) refine(s, view);
        int const red = backgroundPixels(view, [&] { s.root()->render(view.camera, view.view); });
        EXPECT_EQ(red, 0) << alt;
        int levels[4] = {0, 0, 0, 0};
        for (TzxTinTile* t : s.terrain_.tin_grid_)
            if (t && t->activeInFrame(s.scene_.frame_)) ++levels[t->wanted_level_];
        if (alt < 2000.0) {
            EXPECT_GT(levels[3] + levels[2], 0);
        }
    }
    EXPECT_EQ(glErrors(), 0u);
}

// The depth of a frame of the whole tree: where a fan or its skirts lie
// shows in it even when every pixel is ground.
std::vector<float> depthOf(Scenery& s, View& view) {
    view.beginPlainFrame(0, 0, 0);
    glDisable(GL_TEXTURE_2D);
    s.root()->render(view.camera, view.view);
    glFinish();
    std::vector<float> depth(std::size_t(view.camera.viewport_[2]) * view.camera.viewport_[3]);
    glReadPixels(0, 0, view.camera.viewport_[2], view.camera.viewport_[3], GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    return depth;
}

TEST_F(TzxTileRenderTest, QuadTileListsDrawTheirFansAsDrawnAndFollowTheirKey) {
    Scenery s;
    TzxFractalField const hills(lat_c, lon_c, 11, 900.0, 250.0, 2500.0, 5);
    ASSERT_TRUE(s.open(hills, params(16000.0, 4, 4)));
    // Looking down from over one corner of the scenery and then another,
    // the quad tiles near the eye split where those far away draw fans, and
    // which quadrants a tile's fan covers changes from view to view.
    double const lat0 = s.terrain_.lat_min_, lat1 = s.terrain_.lat_max_;
    double const lon0 = s.terrain_.lon_min_, lon1 = s.terrain_.lon_max_;
    double const corners[][2] = {{lat0, lon0}, {lat1, lon1}, {lat0, lon1}, {lat0, lon0}};
    for (auto const& c : corners) {
        SCOPED_TRACE(c[0]);
        SCOPED_TRACE(c[1]);
        View view(c[0], c[1], 15000.0, (lat0 + lat1) / 2, (lon0 + lon1) / 2, 0.0, 256, 256, 60.0);
        for (int frame = 0; frame < 6; ++frame) refine(s, view);
        Tzx::use_display_lists = false;
        std::vector<float> const plain = depthOf(s, view);
        Tzx::use_display_lists = true;
        // The frame that compiles the lists and one that only calls them.
        // A list rasterizes a few pixels a unit or two in the last place apart
        // (Mesa stores the fan as triangles); a fan of other flags or of
        // another altitude's refine lies metres apart.
        for (int pass = 0; pass < 2; ++pass) {
            std::vector<float> const listed = depthOf(s, view);
            int differ = 0;
            float most = 0.0f;
            for (std::size_t i = 0; i < plain.size(); ++i) {
                differ += listed[i] != plain[i];
                most = std::max(most, std::abs(listed[i] - plain[i]));
            }
            EXPECT_LE(differ, static_cast<int>(plain.size() / 1000)) << pass;
            EXPECT_LE(most, 3e-7f) << pass;
        }
        EXPECT_LT(std::count(plain.begin(), plain.end(), 1.0f), static_cast<long>(plain.size())) << "ground in view";
    }
    EXPECT_GT(Tzx::num_quad_tiles, 1);
    // The root alone, its fan split at other edges: the list made for the
    // first flags must not stand for the second.
    View view = downView(s, 40000.0);
    std::vector<float> plain[2], listed[2];
    std::uint8_t const flags[2] = {0, TzxQuadTile::SOUTH_SPLIT | TzxQuadTile::EAST_SPLIT | TzxQuadTile::NORTH_SPLIT};
    for (bool lists : {false, true}) {
        Tzx::use_display_lists = lists;
        for (int k = 0; k < 2; ++k) {
            s.root()->flags_ = flags[k];
            (lists ? listed : plain)[k] = depthOf(s, view);
        }
    }
    EXPECT_NE(plain[0], plain[1]) << "the splits show";
    for (int k = 0; k < 2; ++k) {
        float most = 0.0f;
        for (std::size_t i = 0; i < plain[k].size(); ++i) most = std::max(most, std::abs(listed[k][i] - plain[k][i]));
        EXPECT_LE(most, 3e-7f) << k;
    }
    EXPECT_EQ(glErrors(), 0u);
}

// Triangles of the collections a tile draws for a neighbour situation.
int triangles(TzxTriStripColl const& c) {
    int n = 0;
    for (auto const& a : c.arrays_)
        if (a) n += a->mode_ == TzxIndexArray::triangles ? a->getSize() / 3 : std::max(0, a->getSize() - 2);
    return n;
}

// Shared corners placed from different origins miss each other by a few
// millimetres in single precision; a view ray slipping between them must
// meet a skirt, not the sky. Here one tile is lowered by half a skirt, so
// that the step at its borders spans whole pixels: seen from inside it,
// across each of its four borders, with back faces culled (as the flight
// draws the terrain) and without.
TEST_F(TzxTileRenderTest, SkirtsCloseTheStepAtALoweredTilesBorders) {
    Tzx::use_display_lists = false;
    Scenery s;
    ASSERT_TRUE(s.open(TzxPlaneField(lat_c, lon_c, 300.0, 0.0, 0.0), params(8000.0, 3, 2)));
    s.loadAll();
    ++s.scene_.frame_;
    for (TzxTinTile* t : s.terrain_.tin_grid_) {
        t->wanted_level_ = 0;
        t->frame_stamp_ = s.scene_.frame_;
    }
    TzxTinTile* low = s.terrain_.tinTile(1, 1);
    AmxVector3d up = low->centre_ - AmxPoint3d(0, 0, 0);
    up.normalize();
    low->centre_ = low->centre_ - up * (Tzx::skirt_depth / 2);
    double const lat = low->latS() + (low->latN() - low->latS()) / 2, lon = (low->lonW() + low->lonE()) / 2;
    // Background pixels with ground above them in their column, from 150 m
    // above the tile's middle looking at the middle of one border.
    auto holes = [&](double look_lat, double look_lon, bool cull) {
        View view(lat, lon, 450.0, look_lat, look_lon, 300.0);
        view.beginPlainFrame(1, 0, 0);
        if (cull) glEnable(GL_CULL_FACE);
        for (TzxTinTile* t : s.terrain_.tin_grid_) t->render(view.camera, view.view);
        glDisable(GL_CULL_FACE);
        glFinish();
        std::vector<std::uint8_t> px(width * height * 4);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        int n = 0, ground_pixels = 0;
        for (int x = 0; x < width; ++x) {
            bool ground = false;
            for (int y = height - 1; y >= 0; --y) {
                bool const red = px[4 * (y * width + x)] > 200 && px[4 * (y * width + x) + 1] < 50;
                if (!red) ground = true, ++ground_pixels;
                else if (ground) ++n;
            }
        }
        EXPECT_GT(ground_pixels, width * height / 4) << "ground in view";
        return n;
    };
    double const borders[4][2] = {{low->latN(), lon}, {low->latS(), lon}, {lat, low->lonE()}, {lat, low->lonW()}};
    for (auto const& b : borders) {
        SCOPED_TRACE(b[0] - lat);
        SCOPED_TRACE(b[1] - lon);
        float const depth = Tzx::skirt_depth;
        Tzx::skirt_depth = 0.0f;
        EXPECT_GT(holes(b[0], b[1], false), 0) << "without skirts the step shows the sky";
        Tzx::skirt_depth = depth;
        for (bool cull : {false, true}) EXPECT_EQ(holes(b[0], b[1], cull), 0) << cull;
    }
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(TzxTileRenderTest, EdgesFollowTheNeighboursAndTheListFollowsItsKey) {
    Scenery s;
    TzxRidgeField const ridge(lat_c, lon_c, 400.0, 300.0, 2000.0);
    ASSERT_TRUE(s.open(ridge, params()));
    s.loadAll();
    View view = downView(s, 4000.0);
    view.camera.apply();
    TzxTinTile* t = s.terrain_.tinTile(1, 1);
    TzxTinTile* south = s.terrain_.tinTile(0, 1);
    TzxTinTile* north = s.terrain_.tinTile(2, 1);
    auto draw = [&](TzxTinTile* tile) {
        Tzx::triangle_count = 0;
        tile->render(view.camera, view.view);
        return Tzx::triangle_count;
    };
    auto expected = [](TzxTinTile const* tile, int lv, int sv, int wv, int n, int e) {
        TzxLevel const& l = *tile->levels_[lv];
        int c = triangles(l.inner_strips_) + triangles(l.north_edge_[n]) + triangles(l.east_edge_[e]);
        if (sv < static_cast<int>(l.south_edges_.size())) c += triangles(l.south_edges_[sv]);
        if (wv < static_cast<int>(l.west_edges_.size())) c += triangles(l.west_edges_[wv]);
        return c;
    };
    int const f = ++s.scene_.frame_;
    for (TzxTinTile* x : s.terrain_.tin_grid_) x->frame_stamp_ = f - 1;  // nobody drawn
    t->wanted_level_ = 2;
    t->frame_stamp_ = f;
    // Southern and western neighbours there but not drawn: variant 0; north
    // and east not drawn: alternative 0.
    EXPECT_EQ(draw(t), expected(t, 2, 0, 0, 0, 0));
    EXPECT_EQ(t->dl_south_level_, 0);
    unsigned const list = t->display_list_;
    EXPECT_NE(list, 0u);
    // The same key: the list is replayed, not compiled again.
    EXPECT_EQ(draw(t), 0);
    EXPECT_EQ(t->display_list_, list);
    // The southern neighbour drawn at level 1 and the northern one drawn.
    south->wanted_level_ = 1;
    south->frame_stamp_ = f;
    north->frame_stamp_ = f;
    EXPECT_EQ(draw(t), expected(t, 2, 1, 0, 1, 0));
    EXPECT_EQ(t->dl_south_level_, 1);
    EXPECT_TRUE(t->dl_north_active_);
    // At level 0 north and east stay straight whatever the neighbours do.
    t->wanted_level_ = 0;
    EXPECT_EQ(draw(t), expected(t, 0, 1, 0, 0, 0));
    EXPECT_FALSE(t->dl_north_active_);
    // A southern level beyond the variants leaves the south edge out.
    south->wanted_level_ = 9;
    t->wanted_level_ = 1;
    EXPECT_EQ(draw(t), expected(t, 1, 9, 0, 1, 0));
    // No southern neighbour in the table: the tile's own level (the western
    // one is still drawn at level 9); a missing northern neighbour counts as
    // drawn.
    TzxTinTile* edge = s.terrain_.tinTile(0, 2);
    edge->wanted_level_ = 2;
    edge->frame_stamp_ = f;
    EXPECT_EQ(draw(edge), expected(edge, 2, 2, 9, 0, 0));
    TzxTinTile* top = s.terrain_.tinTile(3, 3);
    top->wanted_level_ = 1;
    top->frame_stamp_ = f;
    EXPECT_EQ(draw(top), expected(top, 1, 0, 0, 1, 1));
    // Without display lists the geometry goes to GL in every frame, also
    // for a tile that has a list from before.
    Tzx::use_display_lists = false;
    TzxTinTile* plain = s.terrain_.tinTile(2, 2);
    plain->wanted_level_ = 1;
    int const first = draw(plain);
    EXPECT_GT(first, 0);
    EXPECT_EQ(draw(plain), first);
    EXPECT_EQ(plain->display_list_, 0u);
    EXPECT_EQ(draw(t), expected(t, 1, 9, 0, 1, 0));
    EXPECT_EQ(glErrors(), 0u);
}

// The triangle counter is the frame's own: the terrain starts it at 0 in
// every frame. Drawn directly, each frame counts what it draws; with display
// lists, what it compiles, so a frame that keeps every list counts none.
TEST_F(TzxTileRenderTest, TriangleCountStartsAtZeroInEveryFrame) {
    Scenery s;
    TzxFractalField const hills(lat_c, lon_c, 11, 900.0, 250.0, 2500.0, 5);
    ASSERT_TRUE(s.open(hills, params(16000.0, 4, 4)));
    s.loadAll();
    View view = downView(s, 2500.0);
    view.camera.apply();
    auto frame = [&] {
        ++s.scene_.frame_;
        s.terrain_.redraw(view.camera, view.view);
        return Tzx::triangle_count;
    };
    Tzx::use_display_lists = false;
    int const first = frame();
    EXPECT_GT(first, 0);
    EXPECT_EQ(frame(), first);
    EXPECT_EQ(frame(), first);
    Tzx::use_display_lists = true;
    EXPECT_EQ(frame(), first);
    EXPECT_EQ(frame(), 0);
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(TzxTileRenderTest, LargeIndexArraysDrawFromElementBuffers) {
    ASSERT_TRUE(NyxGL::hasVBO());
    Scenery s;
    TzxRidgeField const ridge(lat_c, lon_c, 400.0, 300.0, 2000.0);
    ASSERT_TRUE(s.open(ridge, params()));
    s.loadAll();
    View view = downView(s, 4000.0);
    ++s.scene_.frame_;
    for (TzxTinTile* t : s.terrain_.tin_grid_) {
        t->wanted_level_ = 2;
        t->frame_stamp_ = s.scene_.frame_;
    }
    auto drawAll = [&] {
        for (TzxTinTile* t : s.terrain_.tin_grid_) t->render(view.camera, view.view);
    };
    Tzx::use_display_lists = false;
    std::vector<std::uint8_t> plain(width * height * 4), buffered(width * height * 4);
    EXPECT_EQ(backgroundPixels(view, drawAll), 0);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, plain.data());
    Nyx::use_vbo = true;
    Nyx::min_idx_vbo_size = 4;
    EXPECT_EQ(backgroundPixels(view, drawAll), 0);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, buffered.data());
    EXPECT_EQ(plain, buffered);
    TzxIndexArray* a = s.terrain_.tinTile(1, 1)->levels_[2]->inner_strips_.arrays_[0].get();
    ASSERT_GT(a->getSize(), 4);
    ASSERT_NE(a->vbo_id_, 0u);
    EXPECT_EQ(a->vbo_size_, a->getSize() * 2);
    unsigned const name = a->vbo_id_;
    EXPECT_TRUE(glIsBuffer(name));
    a->clearBufferData();
    EXPECT_EQ(a->vbo_id_, 0u);
    EXPECT_EQ(a->vbo_size_, 0);
    EXPECT_FALSE(glIsBuffer(name));
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(TzxTileRenderTest, MapDrawsEachTileOnceItsTexelsAreFinerThanPixels) {
    Scenery s;
    TzxPlaneField const flat(lat_c, lon_c, 500.0, 0.0, 0.0);
    ASSERT_TRUE(s.open(flat, params()));
    s.terrain_.tex_half_size_ = 32;  // 64 texels a tile side
    TzxTerrain const& t = s.terrain_;
    auto map = [&](int px) {
        glViewport(0, 0, width, height);
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_DEPTH_TEST);
        glColor3f(1, 1, 1);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(t.lon_min_, t.lon_max_, t.lat_min_, t.lat_max_, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glPushMatrix();
        s.root()->traverseMap2D(t.lat_min_, t.lon_min_, t.lat_max_, t.lon_max_, px, px);
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        glFinish();
        int red = 0;
        for (int y = 0; y < height; y += 4)
            for (int x = 0; x < width; x += 4) red += readPixel(x, y)[1] < 50;
        return red;
    };
    // A small map: the root's texels are already finer than its pixels.
    EXPECT_EQ(map(32), 0);
    for (auto const& c : s.root()->children_) EXPECT_EQ(c.get(), nullptr);
    // A large one goes down to the cells, making them on the way.
    EXPECT_EQ(map(256), 0);
    EXPECT_EQ(Tzx::num_tin_tiles, 16);
    EXPECT_EQ(glErrors(), 0u);
}

}  // namespace
