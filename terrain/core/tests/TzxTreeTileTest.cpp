// Forests: the two kinds of forest map read and queried (polygons with holes
// and precedence, rasters), damaged maps refused without reading past them,
// the jittered grid dealt into density levels under a seed, the choice of
// levels and placements by distance, and tree and elevation requests
// through the terrain's reader thread with the tile's forest state.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "KbxThread.h"
#include "KbxUtil.h"
#include "TileScenery.h"
#include "forest/TzxForestGen.h"
#include "forest/TzxTreeTile.h"
#include "requests/TzxTerrainReader.h"
#include "requests/TzxTileDataRequest.h"
#include "requests/TzxTreeDataRequest.h"
#include "requests/TzxTreeElevRequest.h"

using namespace tiletest;

namespace {

// Little-endian record writer for forest map files.
class MapWriter {
public:
    explicit MapWriter(std::string const& path) : f_(std::fopen(path.c_str(), "wb")) {}
    ~MapWriter() {
        if (f_) std::fclose(f_);
    }
    MapWriter& u16(unsigned v) {
        std::uint16_t x = static_cast<std::uint16_t>(v);
        Kbx::fwriteLE(&x, 2, 1, f_);
        return *this;
    }
    MapWriter& u32(std::uint32_t v) {
        Kbx::fwriteLE(&v, 4, 1, f_);
        return *this;
    }
    MapWriter& bytes(std::vector<std::uint8_t> const& b) {
        std::fwrite(b.data(), 1, b.size(), f_);
        return *this;
    }
    // A polygon with its class code: rings of (lon, lat) corners.
    MapWriter& poly(unsigned code, std::vector<std::vector<AmxPoint2d>> const& rings) {
        u16(code);
        AmxSimplePoly p;
        for (std::size_t r = 0; r < rings.size(); ++r)
            for (AmxPoint2d const& q : rings[r]) p.append(static_cast<int>(r), AmxPoint3d(q.x, q.y, 0.0));
        p.write(f_, true);
        return *this;
    }
    void close() {
        std::fclose(f_);
        f_ = nullptr;
    }

private:
    FILE* f_;
};

std::vector<AmxPoint2d> box(double lon0, double lat0, double lon1, double lat1) {
    return {{lon0, lat0}, {lon1, lat0}, {lon1, lat1}, {lon0, lat1}};
}

// A generator with tree types 0..3 and classes: 1 -> type 1, 2 -> type 2,
// 3 -> type 3, 4 -> nothing ever (its probability is 0).
struct Forest {
    Forest() : gen(nullptr) {
        gen.models_.resize(4);
        gen.bb_models_.resize(4);
        for (int code = 1; code <= 3; ++code) gen.classes_.push_back({code, {code}, {1.0}});
        gen.classes_.push_back({4, {2}, {0.0}});
    }
    TzxForestGen gen;
};

FILE* openRead(std::string const& path) { return std::fopen(path.c_str(), "rb"); }

constexpr double la0 = 45.0, lo0 = 6.0, la1 = 45.01, lo1 = 6.01;

}  // namespace

TEST(TzxTreeTileTest, PolygonsWithHolesTakePrecedenceOverTheRaster) {
    vttest::TempDir tmp;
    std::string const path = tmp.file("t.pmap");
    {
        MapWriter w(path);
        w.u32(3);
        // Class 2 with a hole; class 1 around it; class 4 grows nothing.
        w.poly(2, {box(6.001, 45.001, 6.005, 45.005), box(6.002, 45.002, 6.003, 45.003)});
        w.poly(1, {box(6.0, 45.0, 6.006, 45.006)});
        w.poly(4, {box(6.007, 45.007, 6.009, 45.009)});
        // Raster 2 x 2: forest of class 3 in the south-west and north-east.
        w.u16(2).u16(2).bytes({3, 0, 0, 3});
    }
    Forest f;
    KbxRef<TzxTreeTile> t(new TzxTreeTile(&f.gen, nullptr, la0, lo0, la1, lo1));
    FILE* in = openRead(path);
    ASSERT_TRUE(in);
    EXPECT_TRUE(t->loadPolyMap(in));
    EXPECT_TRUE(t->loadRasterMap(in));
    std::fclose(in);
    ASSERT_EQ(t->polys_.size(), 3u);
    EXPECT_EQ(t->map_rows_, 2);
    EXPECT_EQ(t->map_cols_, 2);

    struct Case {
        double lat, lon;
        int model;  // -1: no tree
        char const* why;
    } const cases[] = {
        {45.0015, 6.0015, 2, "in the first polygon"},
        {45.0025, 6.0025, 1, "in its hole: the next polygon holding the point"},
        {45.0058, 6.0058, 1, "in the outer polygon only"},
        {45.008, 6.008, -1, "in a class without tree types, over raster forest"},
        {45.0065, 6.0010, -1, "raster cell without forest"},
        {45.0095, 6.0065, 3, "raster forest outside every polygon"},
        {45.0020, 6.0065, -1, "raster cell without forest, south-east"},
        {45.01, 6.01, 3, "on the far edges: the last row and column"},
    };
    for (Case const& c : cases) {
        int model = -1;
        bool const forest = t->isForest(c.lat, c.lon, model);
        EXPECT_EQ(forest, c.model >= 0) << c.why;
        if (c.model >= 0) {
            EXPECT_EQ(model, c.model) << c.why;
        }
    }
}

TEST(TzxTreeTileTest, DamagedMapsStopWhereTheyFail) {
    vttest::TempDir tmp;
    Forest f;
    auto tile = [&] { return KbxRef<TzxTreeTile>(new TzxTreeTile(&f.gen, nullptr, la0, lo0, la1, lo1)); };

    // A polygon count far beyond the file: one polygon, then the file ends.
    std::string const cut = tmp.file("cut.pmap");
    {
        MapWriter w(cut);
        w.u32(0xFFFFFFFFu);
        w.poly(1, {box(6.0, 45.0, 6.01, 45.01)});
        w.u16(1);  // half of the next code
    }
    KbxRef<TzxTreeTile> t = tile();
    FILE* in = openRead(cut);
    EXPECT_FALSE(t->loadPolyMap(in));
    std::fclose(in);
    EXPECT_EQ(t->polys_.size(), 1u) << "the polygon read before the cut stays";
    EXPECT_FALSE(tile()->loadPolyMap(nullptr));

    // A count of 0 is a record without polygons.
    std::string const none = tmp.file("none.pmap");
    MapWriter(none).u32(0);
    t = tile();
    in = openRead(none);
    EXPECT_TRUE(t->loadPolyMap(in));
    std::fclose(in);
    EXPECT_TRUE(t->polys_.empty());

    struct Case {
        char const* name;
        std::vector<std::uint8_t> payload;
        int result;  // readRasterMap
    } const cases[] = {
        {"whole", {2, 0, 3, 0, 1, 2, 3, 4, 5, 6}, 1},
        {"no rows", {2}, -1},
        {"no columns", {2, 0, 3}, -1},
        {"empty", {0, 0, 3, 0}, 0},
        {"cells cut short", {2, 0, 3, 0, 1, 2, 3}, -1},
        // 65535 x 65535 cells named by a file of a few bytes: refused before
        // anything is allocated for them.
        {"sizes beyond the file", {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3}, -1},
    };
    for (Case const& c : cases) {
        std::string const path = tmp.file(std::string(c.name) + ".map");
        MapWriter(path).bytes(c.payload);
        t = tile();
        in = openRead(path);
        EXPECT_EQ(t->readRasterMap(in), c.result) << c.name;
        std::fclose(in);
        EXPECT_EQ(t->map_ != nullptr, c.result > 0) << c.name;
    }
    EXPECT_EQ(t->map_rows_, 0);
    EXPECT_FALSE(tile()->loadRasterMap(nullptr));
}

TEST(TzxTreeTileTest, TreesFormAJitteredGridDealtIntoLevels) {
    Forest f;
    f.gen.spread_distance_ = 20.0;
    f.gen.num_levels_ = 5;
    double const dphi = 20.0 * Tzx::meters_to_deg;
    double const dlam = dphi / std::cos((la0 + 25 * dphi) * Amx::deg_to_rad);
    // Fifty grid spacings (and a bit) each way: 51 x 51 candidates, all on
    // forest.
    double const lat1 = la0 + 50.5 * dphi, lon1 = lo0 + 50.5 * dlam;
    auto build = [&](unsigned seed) {
        KbxRef<TzxTreeTile> t(new TzxTreeTile(&f.gen, nullptr, la0, lo0, lat1, lon1));
        t->map_.reset(new std::uint8_t[1]{3});
        t->map_rows_ = t->map_cols_ = 1;
        srandom(seed);
        srand(seed);
        EXPECT_TRUE(t->buildTrees(nullptr));
        return t;
    };
    KbxRef<TzxTreeTile> a = build(7), b = build(7), c = build(8);
    ASSERT_EQ(a->levels_.size(), 5u);
    std::vector<std::pair<int, int>> seen;
    for (TzxTreeLevel const& l : a->levels_) {
        EXPECT_EQ(l.trees.size(), 520u) << "2601 trees: 520 a level, 1 left out";
        EXPECT_EQ(l.last_lat, -999.0);
        for (TzxTree const& t : l.trees) {
            EXPECT_EQ(t.model, 3);
            EXPECT_EQ(t.elevation, 0);
            seen.emplace_back(t.lat_pos, t.lon_pos);
        }
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end()) << "no tree in two levels";

    auto same = [](TzxTreeTile const& x, TzxTreeTile const& y) {
        for (std::size_t l = 0; l < x.levels_.size(); ++l)
            for (std::size_t i = 0; i < x.levels_[l].trees.size(); ++i) {
                TzxTree const &p = x.levels_[l].trees[i], &q = y.levels_[l].trees[i];
                if (p.lat_pos != q.lat_pos || p.lon_pos != q.lon_pos || p.scale != q.scale || p.rotation != q.rotation)
                    return false;
            }
        return true;
    };
    EXPECT_TRUE(same(*a, *b)) << "the same seed builds the same forest";
    EXPECT_FALSE(same(*a, *c));

    // Half the tile under a polygon of class 1 and no raster: the trees stand
    // in it, in about half the number.
    KbxRef<TzxTreeTile> half(new TzxTreeTile(&f.gen, nullptr, la0, lo0, lat1, lon1));
    TzxTreeTile::PolyData d;
    d.code = 1;
    for (AmxPoint2d const& q : box(lo0 - 1, la0 - 1, lo0 + (lon1 - lo0) / 2, lat1 + 1))
        d.poly.append(0, AmxPoint3d(q.x, q.y, 0));
    half->polys_.push_back(d);
    srandom(3);
    half->buildTrees(nullptr);
    std::size_t n = 0;
    for (TzxTreeLevel const& l : half->levels_)
        for (TzxTree const& t : l.trees) {
            ++n;
            EXPECT_EQ(t.model, 1);
            EXPECT_LE(half->treeLon(t), lo0 + (lon1 - lo0) / 2 + 1e-9);
        }
    EXPECT_GT(n, 1100u);
    EXPECT_LT(n, 1500u);
}

TEST(TzxTreeTileTest, DistanceChoosesFullAndFadingLevels) {
    struct Case {
        double d;
        int full, fading;
        float alpha;
    } const cases[] = {
        {2000.0, 0, -1, 1.0f},    // beyond the far distance: nothing
        {4000.0, 0, -1, 1.0f},
        {10.0, 5, -1, 1.0f},      // within the near distance: everything
        {50.0, 5, -1, 1.0f},
        {1025.0, 2, -1, 1.0f},    // t = 0.5: L' = 1.5, no fading level
        {908.0, 2, 2, 0.3333f},   // t = 0.56: L' = 1.8, level 2 fades in
    };
    for (Case const& c : cases) {
        int full = -1, fading = -2;
        float alpha = 0.0f;
        TzxTreeTile::chooseLevels(c.d, 50.0, 2000.0, 5, full, fading, alpha);
        EXPECT_EQ(full, c.full) << c.d;
        EXPECT_EQ(fading, c.fading) << c.d;
        EXPECT_NEAR(alpha, c.alpha, 1e-3) << c.d;
    }
}

TEST(TzxTreeTileTest, PlacementTurnsFarTreesToTheCameraAndFollowsItsMoves) {
    AmxTransform3f tile;
    TzxTools::calcEarthToLocal(la0, lo0, tile);
    tile.transposeRot();
    TzxTree tree(1);
    tree.setScale(255);
    tree.setRotation(0);
    // Near: its own rotation (none); scaled by tree_scale + 0.25, placed at the offset.
    tree.recalcMatrix(tile, AmxVector3f(1, 2, 3), la0, lo0, la0 + 0.001, lo0, 750.0, false);
    EXPECT_FALSE(tree.billboard);
    double const s = Tzx::tree_scale + 0.25;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(tree.matrix[c * 4 + r], tile.m_[c * 4 + r] * s, 1e-5);
    EXPECT_FLOAT_EQ(tree.matrix[12], 1.0f);
    EXPECT_FLOAT_EQ(tree.matrix[13], 2.0f);
    EXPECT_FLOAT_EQ(tree.matrix[14], 3.0f);
    float cols[16];
    std::copy(tree.matrix, tree.matrix + 16, cols);
    tree.recalcMatrix(tile, AmxVector3f(1, 2, 3), la0, lo0, la0 + 0.001, lo0, 750.0, true);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(tree.matrix[r * 4 + c], cols[c * 4 + r]) << "rows for the program";

    // Far, with the camera due north: turned by -atan2(1, 0), a quarter turn
    // about the local vertical.
    tree.recalcMatrix(tile, AmxVector3f(0, 0, 0), la0, lo0, la0 - 0.01, lo0, 750.0, false);
    EXPECT_TRUE(tree.billboard);
    AmxVector3d const x_axis(tree.matrix[0], tree.matrix[1], tree.matrix[2]);
    AmxVector3d const east(tile.m_[4] * s, tile.m_[5] * s, tile.m_[6] * s);
    EXPECT_NEAR((x_axis + east).length(), 0.0, 1e-4) << "a quarter turn: model x points west";

    // A level keeps its matrices for a move below 50 m and recomputes them at 50 m.
    Forest f;
    KbxRef<TzxTreeTile> t(new TzxTreeTile(&f.gen, nullptr, la0, lo0, la1, lo1));
    t->center_ = TzxTools::geoToXYZ(45.005, 6.005, 0.0);
    t->transform_ = tile;
    t->levels_.resize(1);
    t->levels_[0].trees.push_back(TzxTree(1));
    double const m = 1.0 / 111195.0;  // degrees of one metre along a meridian
    t->calcTrees(0, 45.1, 6.0);
    EXPECT_EQ(t->levels_[0].last_lat, 45.1);
    t->calcTrees(0, 45.1 + 49 * m, 6.0);
    EXPECT_EQ(t->levels_[0].last_lat, 45.1);
    t->calcTrees(0, 45.1 + 50.01 * m, 6.0);
    EXPECT_EQ(t->levels_[0].last_lat, 45.1 + 50.01 * m);
}

namespace {

// A sloping scenery with forest maps for its cell (0, 0): a polygon of class
// 1 over sub-tile (0, 0) and rasters of class 3 over sub-tiles (0, 0) and
// (1, 1), one record outside the division, and a raster file that ends
// after a row number.
struct ForestScenery {
    ForestScenery() : field(lat_c, lon_c, 500.0, 0.02, -0.01) {
        ok = s.open(field, params(8000.0, 2, 3));
        s.loadAll();
        tile = s.terrain_.tinTile(0, 0);
        forest.gen.forest_dir_ = s.dir_ + "/forest/";
        forest.gen.tile_rows_ = forest.gen.tile_cols_ = 2;
        forest.gen.spread_distance_ = 60.0;
        forest.gen.num_levels_ = 3;
        double const la = tile->latS(), lo = tile->lonW();
        double const h = (tile->latN() - la) / 2, w = (tile->lonE() - lo) / 2;
        MapWriter p(s.dir_ + "/forest/trees000000.pmap");
        p.u16(0).u16(0).u32(1).poly(1, {box(lo, la, lo + w / 2, la + h)});
        p.close();
        MapWriter r(s.dir_ + "/forest/trees000000.map");
        r.u16(0).u16(0).u16(1).u16(1).bytes({3});
        r.u16(1).u16(1).u16(2).u16(2).bytes({3, 3, 3, 3});
        r.u16(7).u16(0).u16(1).u16(1).bytes({3});
        r.u16(1);
    }
    TzxPlaneField field;
    Scenery s;
    bool ok = false;
    TzxTinTile* tile = nullptr;
    Forest forest;
};

}  // namespace

TEST(TzxTreeTileTest, ReaderMakesTreeTilesFromBothMaps) {
    ForestScenery fs;
    ASSERT_TRUE(fs.ok);
    ASSERT_TRUE(fs.tile);
    KbxRef<TzxTerrainReader> reader(new TzxTerrainReader(&fs.s.terrain_));
    EXPECT_TRUE(reader->loadForestData(fs.tile)) << "no generator: no forest";
    EXPECT_TRUE(fs.tile->tree_tiles_.empty());
    reader->forest_gen_ = &fs.forest.gen;
    EXPECT_TRUE(reader->loadForestData(fs.tile));
    std::vector<KbxRef<TzxTreeTile>> const& tt = fs.tile->tree_tiles_;
    ASSERT_EQ(tt.size(), 2u) << "sub-tile (0, 0) from both files, (1, 1) from the raster; (7, 0) dropped";
    EXPECT_EQ(tt[0]->polys_.size(), 1u);
    EXPECT_EQ(tt[0]->map_rows_, 1) << "the raster went into the polygon record's tile";
    EXPECT_TRUE(tt[1]->polys_.empty());
    EXPECT_EQ(tt[1]->map_rows_, 2);
    double const h = (fs.tile->latN() - fs.tile->latS()) / 2;
    EXPECT_NEAR(tt[1]->lat0_, fs.tile->latS() + h, 1e-12);
    EXPECT_NEAR(tt[1]->lat1_, fs.tile->latN(), 1e-12);
    reader->close();
}

TEST(TzxTreeTileTest, TreeAndElevationRequestsThroughTheReaderThread) {
    ForestScenery fs;
    ASSERT_TRUE(fs.ok);
    TzxTerrain& terrain = fs.s.terrain_;
    ASSERT_TRUE(terrain.startReader(fs.s.base()));
    TzxTinTile* tile = terrain.tinTile(0, 0);
    ASSERT_TRUE(tile);
    terrain.data_reader_->forest_gen_ = &fs.forest.gen;
    terrain.reader_ = terrain.data_reader_.get();

    // Finished requests taken back as the frame does; tile requests are the
    // terrain's own, the others finish themselves. No more than n of those:
    // the reader may have finished more by the time the test looks.
    auto takeBack = [&](int n) {
        int got = 0;
        for (int i = 0; i < 40000 && got < n; ++i) {
            terrain.data_reader_->syncInputQueues(i, TzxTerrain::cam_pos_);
            while (got < n) {
                KbxRef<TzxDataRequest> r = terrain.data_reader_->getFinishedData();
                if (!r) break;
                if (r->type_ == TzxDataRequest::TILE) {
                    static_cast<TzxTileDataRequest&>(*r).apply();
                    static_cast<TzxTileDataRequest&>(*r).tile_->load_state_ = 2;
                } else {
                    r->finish();
                    ++got;
                }
            }
            if (got < n) KbxThread::usleep(250);
        }
        return got;
    };

    srandom(11);
    srand(11);
    tile->forest_state_ = 1;
    terrain.reader_->addTreeRequest(tile);
    EXPECT_FALSE(tile->isDeleteable()) << "a tree request points at the tile";
    ASSERT_EQ(takeBack(1), 1);
    EXPECT_EQ(tile->forest_state_, 2);
    ASSERT_EQ(tile->tree_tiles_.size(), 2u);
    TzxTreeTile& tt = *tile->tree_tiles_[1];
    ASSERT_EQ(tt.levels_.size(), 3u);
    ASSERT_FALSE(tt.levels_[0].trees.empty());

    // Two levels asked at once: the tile waits (state 3, kept) until both are back.
    EXPECT_TRUE(tt.calcElevations(0));
    EXPECT_TRUE(tt.calcElevations(1));
    EXPECT_EQ(tile->forest_state_, 3);
    EXPECT_EQ(tile->tree_elev_requests_, 2);
    ASSERT_EQ(takeBack(1), 1);
    EXPECT_EQ(tile->forest_state_, 3) << "one level still waits";
    EXPECT_FALSE(tile->isDeleteable());
    ASSERT_EQ(takeBack(1), 1);
    EXPECT_EQ(tile->forest_state_, 2);
    EXPECT_EQ(tile->tree_elev_requests_, 0);
    for (int l = 0; l < 2; ++l) {
        EXPECT_EQ(tt.levels_[l].last_lat, -999.0) << "placed anew with the heights";
        for (TzxTree const& t : tt.levels_[l].trees)
            EXPECT_NEAR(t.elevation, fs.field.height(tt.treeLat(t), tt.treeLon(t)), 1.5);
    }
    for (TzxTree const& t : tt.levels_[2].trees) EXPECT_EQ(t.elevation, 0) << "a level not asked for";

    // A level built anew meanwhile: the heights do not fit and are dropped.
    KbxRef<TzxTreeElevRequest> stale(new TzxTreeElevRequest(tile, &tt, 2));
    stale->points_.resize(1);
    ++tile->tree_elev_requests_;
    tile->forest_state_ = 3;
    stale->status_ = TzxDataRequest::DONE;
    stale->finish();
    EXPECT_EQ(tile->forest_state_, 2);
    EXPECT_EQ(tt.levels_[2].trees[0].elevation, 0);
    terrain.stopReader();
    terrain.reader_ = &fs.s.reader_;
}

namespace {

// A plane with raster forest of class 3 west of the centre line and a wood
// of class 1 with a clearing east of it.
class WoodedPlane : public TzxPlaneField {
public:
    WoodedPlane() : TzxPlaneField(lat_c, lon_c, 400.0, 0.0, 0.0) {}
    int forestClass(double, double lon) const override { return east(lon) < 0.0 ? 3 : 0; }
    std::vector<TzxForestArea> forestAreas() const override {
        auto square = [&](double e0, double n0, double half) {
            double const dla = half / m_per_deg_lat_, dlo = half / m_per_deg_lon_;
            double const la = lat_c_ + n0 / m_per_deg_lat_, lo = lon_c_ + e0 / m_per_deg_lon_;
            return box(lo - dlo, la - dla, lo + dlo, la + dla);
        };
        TzxForestArea wood;
        wood.code = 1;
        wood.rings = {square(1500.0, 0.0, 1000.0), square(1500.0, 0.0, 300.0)};
        return {wood};
    }
    bool inWood(double lat, double lon) const {
        double const e = east(lon) - 1500.0, n = north(lat);
        bool const outer = std::fabs(e) < 1000.0 && std::fabs(n) < 1000.0;
        bool const hole = std::fabs(e) < 300.0 && std::fabs(n) < 300.0;
        return outer && !hole;
    }
};

}  // namespace

TEST(TzxTreeTileTest, TheBuildersForestMapsGrowTreesWhereTheFieldSaysSo) {
    WoodedPlane const field;
    Scenery s;
    ASSERT_TRUE(s.open(field, params(8000.0, 2, 2)));
    s.loadAll();
    Forest f;
    f.gen.forest_dir_ = s.dir_ + "/forest/";
    f.gen.spread_distance_ = 50.0;
    KbxRef<TzxTerrainReader> reader(new TzxTerrainReader(&s.terrain_));
    reader->forest_gen_ = &f.gen;
    srandom(5);
    srand(5);
    int counts[4] = {0, 0, 0, 0};
    for (TzxTinTile* tile : s.terrain_.tin_grid_) {
        ASSERT_TRUE(tile);
        reader->loadForestData(tile);
        reader->buildTrees(tile);
        for (KbxRef<TzxTreeTile> const& tt : tile->tree_tiles_)
            for (TzxTreeLevel const& l : tt->levels_)
                for (TzxTree const& t : l.trees) {
                    double const lat = tt->treeLat(t), lon = tt->treeLon(t);
                    ++counts[t.model];
                    if (t.model == 1) {
                        EXPECT_TRUE(field.inWood(lat, lon)) << lat << " " << lon;
                    } else {
                        EXPECT_EQ(t.model, 3);
                        EXPECT_LT(field.east(lon), 1.0);
                        EXPECT_FALSE(field.inWood(lat, lon));
                    }
                }
    }
    // The wood: (2000² - 600²) m² at one tree in 50 m x 50 m; the west half
    // of 8 km x 8 km likewise, where each 2 km tree tile's grid takes both
    // its edges (41 x 41 trees); less the trees left out of the levels.
    EXPECT_NEAR(counts[1], (2000.0 * 2000 - 600.0 * 600) / 2500, 100);
    EXPECT_NEAR(counts[3], 8 * 41 * 41, 300);
    EXPECT_EQ(counts[0] + counts[2], 0);
    reader->close();
}
