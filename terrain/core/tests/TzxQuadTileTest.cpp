// The quad tree over a builder grid: corner halving, activity and frustum
// states, the fan, finding tiles and triangles, cleanup and memory, and
// the tiles' bounding spheres.

#include <array>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "KbxLogger.h"
#include "TileScenery.h"
#include "TzxSearchTriangle.h"
#include "TzxTexConfig.h"
#include "requests/TzxTileRequests.h"

using namespace tiletest;

namespace {

// A grid of exactly representable coordinates, so that borders and
// diagonals are hit exactly: 4 x 4 cells of 1/128 degree.
TzxBuildParams dyadic(int levels = 3) {
    TzxBuildParams p = params(8000.0, levels, 3);
    p.lat0 = 44.1875;
    p.lon0 = 5.875;
    p.dlat = p.dlon = 1.0 / 128;
    return p;
}

class TzxQuadTileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(s.open(plane, dyadic())); }
    TzxPlaneField plane{lat_c, lon_c, 800.0, 0.05, -0.03};
    Scenery s;
};

TEST_F(TzxQuadTileTest, CornersHalveDownToTheCells) {
    TzxQuadTile* root = s.root();
    EXPECT_EQ((std::array<int, 4>{root->corners_[0], root->corners_[1], root->corners_[2], root->corners_[3]}),
              (std::array<int, 4>{0, 4, 20, 24}));
    // The quadrants of the root, by direction.
    std::array<std::array<int, 4>, 4> const quads = {{{0, 2, 10, 12}, {2, 4, 12, 14}, {10, 12, 20, 22}, {12, 14, 22, 24}}};
    for (int d = 0; d < 4; ++d) {
        TzxTile* q = root->createChild(d);
        ASSERT_NE(dynamic_cast<TzxQuadTile*>(q), nullptr);
        EXPECT_EQ((std::array<int, 4>{q->corners_[0], q->corners_[1], q->corners_[2], q->corners_[3]}), quads[d]);
        EXPECT_EQ(q->level_, 1);
        EXPECT_EQ(q->row_, d / 2);
        EXPECT_EQ(q->col_, d % 2);
    }
    // Every cell's leaf is the TIN tile of that cell, with its corners.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            TzxTile* t = root->findTile(s.terrain_.lat_min_ + (r + 0.5) / 128, s.terrain_.lon_min_ + (c + 0.5) / 128);
            ASSERT_NE(dynamic_cast<TzxTinTile*>(t), nullptr) << r << c;
            EXPECT_EQ(t->level_, 2);
            EXPECT_EQ(t->row_, r);
            EXPECT_EQ(t->col_, c);
            EXPECT_EQ((std::array<int, 4>{t->corners_[0], t->corners_[1], t->corners_[2], t->corners_[3]}),
                      (std::array<int, 4>{r * 5 + c, r * 5 + c + 1, (r + 1) * 5 + c, (r + 1) * 5 + c + 1}));
            EXPECT_EQ(s.terrain_.tinTile(r, c), t);
        }
    EXPECT_EQ(Tzx::num_tin_tiles, 16);
}

TEST_F(TzxQuadTileTest, FindingTilesOnBordersTakesSouthThenWest) {
    TzxTerrain const& t = s.terrain_;
    double const lat2 = t.lat_min_ + 2.0 / 128, lon2 = t.lon_min_ + 2.0 / 128;
    double const lat1 = t.lat_min_ + 1.0 / 128;
    struct Case {
        double lat, lon;
        int row, col;
    };
    Case const cases[] = {
        {lat2, lon2, 1, 1},                            // centre of the grid
        {lat1, t.lon_min_ + 0.5 / 128, 0, 0},          // border between cells, inside a quadrant
        {t.lat_min_, t.lon_min_, 0, 0},                // south-west corner
        {t.lat_max_, t.lon_max_, 3, 3},                // north-east corner
        {lat2, t.lon_max_, 1, 3},
    };
    for (Case const& c : cases) {
        TzxTile* tile = s.root()->findTile(c.lat, c.lon);
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->row_, c.row) << c.lat << " " << c.lon;
        EXPECT_EQ(tile->col_, c.col) << c.lat << " " << c.lon;
    }
    EXPECT_EQ(s.root()->findTile(t.lat_max_ + 1e-9, lon2), nullptr);
    EXPECT_EQ(s.root()->findTile(lat2, t.lon_min_ - 1e-9), nullptr);

    // Existing tiles only, first child in slot order holding the point.
    TzxTile* found = s.root()->findExistingTile(lat2, lon2, 0.0f);
    EXPECT_EQ(found, s.terrain_.tinTile(1, 1));
    // A size at or above the root's error stops at the root.
    float const root_error = t.vertices_[s.root()->centreVertex()].error;
    EXPECT_EQ(s.root()->findExistingTile(lat2, lon2, root_error), s.root());
}

TEST_F(TzxQuadTileTest, QuadTrianglesSplitOnTheDiagonalAndInterpolateThePlane) {
    TzxQuadTile* root = s.root();
    TzxSearchTriangle search(1e9f);  // coarse enough for the root's own triangles
    double const S = root->latS(), N = root->latN(), W = root->lonW(), E = root->lonE();
    // On the diagonal from c0 to c3: the south-east triangle.
    ASSERT_TRUE(root->findTriangle(S + 0.25 * (N - S), W + 0.25 * (E - W), search));
    EXPECT_EQ(search.v0_, 0);
    EXPECT_EQ(search.v1_, 4);
    EXPECT_EQ(search.v2_, 24);
    EXPECT_EQ(search.strip_level_, -1);
    EXPECT_EQ(search.tile_.get(), root);
    // Just north of it: the north-west one.
    ASSERT_TRUE(root->findTriangle(S + 0.26 * (N - S), W + 0.25 * (E - W), search));
    EXPECT_EQ(search.v1_, 24);
    EXPECT_EQ(search.v2_, 20);
    // At a corner the weights are 1, 0, 0 and the height is the corner's.
    ASSERT_TRUE(root->findTriangle(S, W, search));
    EXPECT_NEAR(search.w0_, 1.0, 1e-12);
    EXPECT_NEAR(search.height_, s.terrain_.vertices_[0].elevation, 1e-9);
    // The plane is planar in latitude and longitude: exact anywhere but for
    // the whole metres the grid stores.
    for (double u : {0.1, 0.37, 0.5, 0.83})
        for (double v : {0.05, 0.5, 0.91}) {
            double const lat = S + u * (N - S), lon = W + v * (E - W);
            ASSERT_TRUE(root->findTriangle(lat, lon, search));
            EXPECT_NEAR(search.height_, plane.height(lat, lon), 0.5 + 1e-6);
            EXPECT_NEAR(search.w0_ + search.w1_ + search.w2_, 1.0, 1e-12);
        }
    // The flat normal points up (north-east-down z negative), also smooth.
    AmxVector3d const n = search.getSmoothNormal();
    EXPECT_LT(n.z, -0.99);
    EXPECT_FALSE(root->findTriangle(N + 1e-6, W, search));
    EXPECT_EQ(search.v0_, 0);  // a failed search keeps the last answer
}

TEST_F(TzxQuadTileTest, FanSkipsActiveQuadrantsAndSplitsEdges) {
    TzxQuadTile* root = s.root();
    int const Z = 12, c0 = 0, c1 = 4, c2 = 20, c3 = 24, mS = 2, mE = 14, mN = 22, mW = 10;
    struct Case {
        std::uint8_t flags;
        std::vector<int> fan;
    };
    Case const cases[] = {
        {0x00, {Z, c0, c1, c3, c2, c0}},
        {0x0F, {Z, mS, c1, mE, c3, mN, c2, mW, c0, mS}},
        {0x20, {Z, mE, c3, c2, c0}},                   // south-east child active
        {0x20 | 0x0F, {Z, mE, c3, mN, c2, mW, c0, mS}},
        {0x80 | 0x40, {Z, c0, c1, Z, mW, c0}},        // both northern children active
        {0x10 | 0x02, {Z, mS, c1, c3, c2}},            // south-west active, south edge split
        {0xF0, {}},
    };
    for (Case const& c : cases) {
        root->flags_ = c.flags;
        std::vector<int> fan;
        std::vector<AmxPoint2f> tex;
        root->buildFan(fan, tex);
        EXPECT_EQ(fan, c.fan) << int(c.flags);
        ASSERT_EQ(tex.size(), fan.size());
        for (std::size_t i = 0; i < fan.size(); ++i) {
            // Texture coordinates follow the vertex across the tile.
            EXPECT_FLOAT_EQ(tex[i].x, (fan[i] % 5) / 4.0f);
            EXPECT_FLOAT_EQ(tex[i].y, (fan[i] / 5) / 4.0f);
        }
    }
}

TEST_F(TzxQuadTileTest, ChildrenAreActiveWithinErrorDistanceAndInView) {
    TzxQuadTile* root = s.root();
    TzxTerrain const& t = s.terrain_;
    // Looking straight down on the south-west quadrant's centre vertex from
    // just inside and just outside its activity distance.
    int const sw_centre = 6;
    TzxVertex const& v = t.vertices_[sw_centre];
    double const lat = t.latOf(sw_centre), lon = t.lonOf(sw_centre);
    View probe(lat, lon, 1000.0, lat, lon, 0.0);
    double const reach = probe.k * v.error + v.radius;
    for (double f : {0.99, 1.01}) {
        View view(lat, lon, v.elevation + f * reach, lat, lon, v.elevation);
        refine(s, view);
        EXPECT_EQ(root->childActive(Tzx::SOUTH_WEST), f < 1.0) << f;
    }
    // Looking at the sky from above the north-east corner: the south-west
    // quadrant is out of view, though near enough. (Its sphere takes in its
    // neighbours' children, so it reaches into the north-east quadrant.)
    double const ne_lat = t.latOf(24), ne_lon = t.lonOf(24);
    View up(ne_lat, ne_lon, t.vertices_[24].elevation + 10.0, ne_lat, ne_lon, 50000.0);
    up.k *= 1000.0f;
    refine(s, up);
    EXPECT_EQ(root->children_[Tzx::SOUTH_WEST]->frustum_state_, NyxCamera::OUTSIDE);
    EXPECT_FALSE(root->childActive(Tzx::SOUTH_WEST));
    EXPECT_TRUE(root->childActive(Tzx::NORTH_EAST));
}

TEST_F(TzxQuadTileTest, FrustumStatesComeFromTheParentUnlessItCrosses) {
    TzxQuadTile* root = s.root();
    TzxTerrain const& t = s.terrain_;
    // High above the centre, a wide view holds everything.
    double const lat = (t.lat_min_ + t.lat_max_) / 2, lon = (t.lon_min_ + t.lon_max_) / 2;
    View view(lat, lon, 8000.0, lat, lon, 0.0, 256, 256, 120.0);
    view.k *= 1000.0f;  // fine enough to refine everything
    s.loadAll(0);
    refine(s, view);
    ASSERT_EQ(root->flags_ >> 4, 0xF);
    for (int d = 0; d < 4; ++d) {
        auto* q = static_cast<TzxQuadTile*>(root->children_[d].get());
        EXPECT_EQ(q->frustum_state_, NyxCamera::INSIDE);
        for (auto const& c : q->children_) {
            // Tested by nobody: taken over from the fully inside parent.
            c->frustum_state_ = 99;
        }
    }
    refine(s, view);
    for (int d = 0; d < 4; ++d)
        for (auto const& c : static_cast<TzxQuadTile*>(root->children_[d].get())->children_)
            EXPECT_EQ(c->frustum_state_, NyxCamera::INSIDE);
    // A narrow view at one corner: quadrants cross or lie outside.
    View narrow(lat, lon, 8000.0, t.lat_min_ + 0.5 / 128, t.lon_min_ + 0.5 / 128, 0.0, 256, 256, 5.0);
    narrow.k *= 1000.0f;
    refine(s, narrow);
    EXPECT_EQ(root->children_[Tzx::SOUTH_WEST]->frustum_state_, NyxCamera::INTERSECTING);
    EXPECT_EQ(root->children_[Tzx::NORTH_EAST]->frustum_state_, NyxCamera::OUTSIDE);
    EXPECT_FALSE(root->childActive(Tzx::NORTH_EAST));
}

TEST_F(TzxQuadTileTest, CleanupFreesOldDeletableSubtreesOnly) {
    TzxQuadTile* root = s.root();
    s.loadAll(0);
    ASSERT_EQ(Tzx::num_tin_tiles, 16);
    int const quads = Tzx::num_quad_tiles;
    TzxTinTile* held = s.terrain_.tinTile(0, 0);
    TzxTinTile* loading = s.terrain_.tinTile(3, 3);
    TzxSearchTriangle search(0.0f);
    ASSERT_TRUE(held->findTriangle(held->latS(), held->lonW(), search));  // holds the tile
    loading->load_state_ = 1;                                             // a request outstanding
    auto age = [](TzxTile* t, std::uint32_t when) { t->access_time_ = when; };
    for (int d = 0; d < 4; ++d) {
        auto* q = static_cast<TzxQuadTile*>(root->children_[d].get());
        age(q, 100);
        for (auto const& c : q->children_) age(c.get(), 100);
    }
    // Recent tiles stay.
    root->cleanup(50);
    EXPECT_EQ(Tzx::num_tin_tiles, 16);
    // Old leaves go unless held or loading; their parents keep their
    // children's references and stay for a later cleanup.
    Tzx::debug_count = 0;
    root->cleanup(200);
    EXPECT_EQ(Tzx::num_tin_tiles, 2);
    EXPECT_EQ(s.terrain_.tinTile(0, 0), held);
    EXPECT_EQ(s.terrain_.tinTile(3, 3), loading);
    EXPECT_EQ(s.terrain_.tinTile(1, 1), nullptr);
    EXPECT_EQ(Tzx::num_quad_tiles, quads);
    EXPECT_GT(Tzx::debug_count, 0);
    // Next time the emptied quadrants go too.
    root->cleanup(200);
    EXPECT_EQ(Tzx::num_quad_tiles, quads - 2);
    EXPECT_NE(root->children_[Tzx::SOUTH_WEST].get(), nullptr);
    EXPECT_NE(root->children_[Tzx::NORTH_EAST].get(), nullptr);
    // A requested texture keeps a tile too.
    TzxTexture* tex = new TzxTexture("");
    tex->state_ = TzxTexture::REQUESTED;
    loading->texture_ = tex;
    loading->load_state_ = 2;
    root->cleanup(200);
    EXPECT_EQ(s.terrain_.tinTile(3, 3), loading);
    loading->texture_->state_ = TzxTexture::MISSING;
    root->cleanup(200);
    EXPECT_EQ(s.terrain_.tinTile(3, 3), nullptr);
}

TEST(TzxTileMemory, EveryTileAndVertexIsCountedAndGivenBack) {
    std::int64_t const start = TzxTerrain::memsize_;
    {
        Scenery s;
        TzxRidgeField const ridge(lat_c, lon_c, 400.0, 300.0, 2000.0);
        ASSERT_TRUE(s.open(ridge, dyadic()));
        s.loadAll();
        std::int64_t tiles = 0, data = 0;
        for (TzxTinTile* t : s.terrain_.tin_grid_) {
            ++tiles;
            int const n = static_cast<int>(t->vtx_lat_.size());
            EXPECT_EQ(n, t->num_vertices_);
            // 9 bytes read and 20 computed per vertex, plus the index bytes.
            EXPECT_GE(t->mem_size_, 29 * n);
            data += t->mem_size_;
        }
        tiles += Tzx::num_quad_tiles;
        EXPECT_EQ(TzxTerrain::memsize_ - start, tiles * std::int64_t(sizeof(TzxTile)) + data);
    }
    EXPECT_EQ(TzxTerrain::memsize_, start);
    EXPECT_EQ(Tzx::num_tin_tiles, 0);
    EXPECT_EQ(Tzx::num_quad_tiles, 0);
}

TEST(TzxTileTree, OneLevelIsOnlyTheRootAndNoTinLeavesEmptySlots) {
    {
        Scenery s;
        TzxPlaneField const flat(lat_c, lon_c, 500.0, 0.0, 0.0);
        TzxBuildParams p = dyadic(2);
        ASSERT_TRUE(s.open(flat, p));
        s.terrain_.num_levels_ = 1;  // as a header of one level gives it
        View view(lat_c, lon_c, 600.0, lat_c, lon_c + 0.01, 500.0);
        view.k *= 1000.0f;
        refine(s, view);
        for (auto const& c : s.root()->children_) EXPECT_EQ(c.get(), nullptr);
        EXPECT_EQ(s.root()->flags_ >> 4, 0);
    }
    Scenery s;
    TzxPlaneField const flat(lat_c, lon_c, 500.0, 0.0, 0.0);
    ASSERT_TRUE(s.open(flat, dyadic()));
    s.terrain_.has_tin_ = false;
    s.terrain_.tin_grid_.clear();
    View view(lat_c, lon_c, 600.0, lat_c, lon_c + 0.01, 500.0);
    view.k *= 1000.0f;
    refine(s, view);
    refine(s, view);
    for (auto const& q : s.root()->children_) {
        ASSERT_NE(q.get(), nullptr);
        for (auto const& c : static_cast<TzxQuadTile*>(q.get())->children_) EXPECT_EQ(c.get(), nullptr);
    }
    EXPECT_EQ(Tzx::num_tin_tiles, 0);
}

TEST_F(TzxQuadTileTest, TextureTileIsTheNearestLoadedAncestorAtThePixelSize) {
    s.terrain_.tex_path_ = s.dir_ + "/L%d/%03d_%03d.dds.gz";  // no such files: all missing
    s.terrain_.tex_half_size_ = 32;
    TzxTinTile* leaf = static_cast<TzxTinTile*>(s.root()->findTile(lat_c, lon_c));
    ASSERT_NE(leaf, nullptr);
    // Nothing loaded up to the root: the root, and every texture on the way
    // was asked for and found missing.
    EXPECT_EQ(leaf->calcTextureTile(0.01f), s.root());
    for (TzxTile* t = leaf; t; t = t->parent()) {
        ASSERT_TRUE(t->texture_.valid());
        EXPECT_EQ(t->texture_->state_, TzxTexture::MISSING);
    }
    TzxTile* mid = leaf->parent();
    mid->texture_->state_ = TzxTexture::LOADED;
    EXPECT_EQ(leaf->calcTextureTile(0.01f), mid);
    leaf->texture_->state_ = TzxTexture::LOADED;
    // Fine pixels want the leaf's own texture; coarse ones climb while a
    // texel of the level is smaller than the pixel.
    double const texel = 2 * s.terrain_.half_spacing_ / (2 * s.terrain_.tex_half_size_);
    EXPECT_EQ(leaf->calcTextureTile(static_cast<float>(texel * 0.5)), leaf);
    EXPECT_EQ(leaf->calcTextureTile(static_cast<float>(texel * 1.5)), mid);
    // A texture unloaded again (state 0) is not asked for anew.
    mid->texture_->state_ = TzxTexture::NOT_LOADED;
    leaf->texture_->state_ = TzxTexture::MISSING;
    EXPECT_EQ(TzxTile::findNearestTextureTile(leaf), s.root());
    EXPECT_EQ(mid->texture_->state_, TzxTexture::NOT_LOADED);
    // A texture of the tile itself, evicted while it is still drawn, is asked
    // for again when its file is there.
    struct Requests : TzxTileRequests {
        std::vector<TzxTile*> textures, cancelled;
        void addRequest(TzxTinTile*, int) override {}
        void addTexRequest(TzxTile* t) override { textures.push_back(t); }
        void cancelTexRequest(TzxTile* t) override { cancelled.push_back(t); }
    } requests;
    s.terrain_.reader_ = &requests;
    std::string name;
    ASSERT_TRUE(Tzx::formatTexPath(s.terrain_.tex_path_, leaf->level_, leaf->row_, leaf->col_, name));
    s.tmp_.write(name.substr(s.tmp_.path().size() + 1), "dds");
    leaf->texture_->state_ = TzxTexture::NOT_LOADED;
    leaf->calcTextureTile(static_cast<float>(texel * 0.5));
    EXPECT_EQ(leaf->texture_->state_, TzxTexture::REQUESTED);
    EXPECT_EQ(requests.textures, std::vector<TzxTile*>{leaf});
    EXPECT_FALSE(leaf->isDeleteable());
    // Dropping textures takes the whole subtree's, cancelling the request.
    s.root()->clearTextures();
    EXPECT_EQ(requests.cancelled, std::vector<TzxTile*>{leaf});
    s.terrain_.reader_ = &s.reader_;
    EXPECT_FALSE(leaf->texture_.valid());
    EXPECT_FALSE(s.root()->texture_.valid());
}

// A peak far above the corners of the tiles that hold it, seen alone in a
// narrow view: the tiles' spheres take it in, so they stay in view. A tile
// culled there leaves its coarser parent drawn beside finer neighbours,
// with cracks between them.
TEST(TzxTileSpheres, PeaksAboveTheCornersKeepTheirTilesInView) {
    double const m_lat = Tzx::meters_to_deg, m_lon = m_lat / std::cos(lat_c * Amx::deg_to_rad);
    // From 6 km west of a peak and 1 km above it, its top.
    auto lookAt = [&](double lat, double lon, double top) {
        View v(lat, lon - 6000.0 * m_lon, top + 1000.0, lat, lon, top - 100.0, 256, 256, 4.0);
        v.k *= 1000.0f;  // fine enough to refine everything
        return v;
    };
    {
        // The apex on the grid's middle point, a corner of the four quadrants
        // of which only one counts it among the corners its sphere was
        // measured from.
        Scenery s;
        TzxConeField const cone(lat_c, lon_c, 500.0, 3000.0, 1500.0);
        ASSERT_TRUE(s.open(cone, params(8000.0, 3, 3)));
        s.loadAll();
        refine(s, lookAt(lat_c, lon_c, 3500.0));
        for (int d = 0; d < 4; ++d) {
            EXPECT_NE(s.root()->children_[d]->frustum_state_, NyxCamera::OUTSIDE) << d;
            EXPECT_TRUE(s.root()->childActive(d)) << d;
        }
    }
    {
        // The apex in the middle of a cell, 3 km above its corners.
        Scenery s;
        double const lat = lat_c + 1000.0 * m_lat, lon = lon_c + 1000.0 * m_lon;
        TzxConeField const cone(lat, lon, 500.0, 3000.0, 900.0);
        ASSERT_TRUE(s.open(cone, params(8000.0, 3, 3)));
        s.loadAll();
        refine(s, lookAt(lat, lon, 3500.0));
        TzxTinTile const* tile = s.terrain_.tinTile(2, 2);
        ASSERT_NE(tile, nullptr);
        EXPECT_TRUE(tile->activeInFrame(s.scene_.frame_));
    }
}

}  // namespace
