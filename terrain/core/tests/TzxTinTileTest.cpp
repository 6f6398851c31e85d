// TIN tiles over builder sceneries: the record read piece by piece, the
// version rule for normals, level choice and requests, damaged records, and
// ground heights and normals against the shapes they were built from.

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "KbxFileUtil.h"
#include "KbxLogger.h"
#include "TileScenery.h"
#include "TzxGridFile.h"
#include "TzxSearchTriangle.h"
#include "TzxTinRecord.h"

using namespace tiletest;

namespace {

// Offsets of a set's records, and one record read whole by the file reader.
struct Records {
    // Start byte of each record in the .tin, indexed by cell as row * 4 + column. Records need not
    // lie in cell order: the truncation test looks up the highest offset by value.
    std::vector<std::uint32_t> offsets;
    // Whole length of the .tin as measured by read(), or -1 if it could not be opened. record()
    // needs it to bound what it reads, so read() has to come first.
    long tin_size = 0;

    // Opens both files before checking either, so that whichever did open is closed again on
    // failure. Returns false if a file is missing or the index is refused.
    bool read(std::string const& base, int cells) {
        FILE* idx = std::fopen((base + ".idx").c_str(), "rb");
        FILE* tin = std::fopen((base + ".tin").c_str(), "rb");
        Tzx::HeaderInfo h;
        h.nlat = h.nlon = cells;
        tin_size = tin ? Kbx::bytesLeft(tin) : -1;
        bool const ok = idx && tin && Tzx::readIndex(idx, h, tin_size, offsets);
        if (idx) std::fclose(idx);
        if (tin) std::fclose(tin);
        return ok;
    }
    // Reads one cell's record straight from the file, independently of the tile code it is
    // compared with. The limit handed to the reader runs from the record's start to the end of the
    // file, not to the next record.
    bool record(std::string const& base, int cell, bool normals, Tzx::TinRecord& rec) const {
        FILE* tin = std::fopen((base + ".tin").c_str(), "rb");
        if (!tin) return false;
        std::fseek(tin, offsets[cell], SEEK_SET);
        bool const ok = rec.read(tin, normals, tin_size - offsets[cell]);
        std::fclose(tin);
        return ok;
    }
};

// Joins the indices of a collection in array order and skips empty slots. Where one array ends and
// its primitive type are lost, so equal results mean the same indices in the same order, not the
// same split into strips.
std::vector<std::uint16_t> flatIndices(TzxTriStripColl const& c) {
    std::vector<std::uint16_t> all;
    for (auto const& a : c.arrays_)
        if (a) all.insert(all.end(), a->indices_.begin(), a->indices_.end());
    return all;
}

// Loads one tile by hand in the order it needs: head, level indices, vertices, then positions.
// What each step leaves in the tile is compared with the same record read whole.
TEST(TzxTinTileLoad, HeadThenLevelsThenOnlyTheVerticesTheyUse) {
    Scenery s;
    TzxRidgeField const ridge(lat_c, lon_c, 400.0, 300.0, 2000.0);
    ASSERT_TRUE(s.open(ridge, params()));
    Records recs;
    ASSERT_TRUE(recs.read(s.base(), 4));
    // Row 1, column 2 gives 6. The point passed to findTile lies 1.5 rows and 2.5 columns from the
    // south-west corner, in the middle of this same cell.
    int const cell = 1 * 4 + 2;
    Tzx::TinRecord rec;
    ASSERT_TRUE(recs.record(s.base(), cell, true, rec));

    // Looking up the point is enough to create the tile and queue its head; nothing is read until
    // the reader serves the request.
    auto* tile = static_cast<TzxTinTile*>(
        s.root()->findTile(s.terrain_.lat_min_ + 1.5 * s.terrain_.dlat_, s.terrain_.lon_min_ + 2.5 * s.terrain_.dlon_));
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->load_state_, 1);
    EXPECT_EQ(s.reader_.pending(), 1u);  // the head
    s.reader_.serve();
    EXPECT_EQ(tile->load_state_, 2);
    ASSERT_EQ(tile->levels_.size(), 3u);
    EXPECT_EQ(tile->level_errors_, rec.level_errors);
    // -1 means that no level has positions yet. Level 0 is already a usable level, so 0 could not
    // stand for this.
    EXPECT_EQ(tile->loaded_level_, -1);
    EXPECT_EQ(tile->num_loaded_vertices_, 0);

    // Level 2 of the fresh tile: levels 0 to 2 and their vertices.
    FILE* tin = std::fopen((s.base() + ".tin").c_str(), "rb");
    ASSERT_NE(tin, nullptr);
    // Called on a file opened here, past the reader, so that calcVertices does not run yet. The
    // tile held nothing before, which is why the returned byte count must equal its mem_size_
    // further down.
    int const bytes = tile->loadLevel(tin, 2);
    int const n = static_cast<int>(rec.lat.size());
    ASSERT_GT(bytes, 0);
    EXPECT_EQ(tile->num_vertices_, n);
    EXPECT_EQ(tile->normals_size_, 3 * n);
    int const max2 = rec.levels[2]->max_vertex_index_;
    // Vertices are stored so that a level uses a leading run of them: a highest index of 99 means
    // 100 vertices are read. num_vertices_ still gives the count of the whole record.
    EXPECT_EQ(tile->num_loaded_vertices_, max2 + 1);
    for (int l = 0; l < 3; ++l) {
        EXPECT_EQ(flatIndices(tile->levels_[l]->inner_strips_), flatIndices(rec.levels[l]->inner_strips_));
        EXPECT_EQ(flatIndices(tile->levels_[l]->south_edges_[1]), flatIndices(rec.levels[l]->south_edges_[1]));
        EXPECT_EQ(tile->levels_[l]->max_vertex_index_, rec.levels[l]->max_vertex_index_);
    }
    for (int i = 0; i <= max2; ++i) {
        ASSERT_EQ(tile->vtx_lat_[i], rec.lat[i]);
        ASSERT_EQ(tile->vtx_lon_[i], rec.lon[i]);
        ASSERT_EQ(tile->vtx_height_[i], rec.height[i]);
        ASSERT_EQ(tile->vtx_normals_[3 * i + 2], rec.normals[3 * i + 2]);
    }
    EXPECT_EQ(tile->mem_size_, bytes);
    // Nothing more to read for a smaller maximum; -1 once all are read.
    EXPECT_EQ(tile->loadVertices(tin, max2 - 3), max2 + 1 == n ? -1 : 0);
    std::fclose(tin);

    // Positions: level 0 first, then levels 1 and 2 from the level-0 maximum.
    tile->calcVertices(0, 0);
    int const max0 = rec.levels[0]->max_vertex_index_;
    EXPECT_EQ(tile->vertices_->getSize(), max0 + 1);
    tile->calcVertices(1, 2);
    EXPECT_EQ(tile->loaded_level_, 2);
    EXPECT_EQ(tile->vertices_->getSize(), max2 + 1);
    // Stored positions are 16-bit fractions of the cell, 0 at the south or west edge and 65535 at
    // the north or east one. A stored 13107 lies a fifth of the way across.
    double const la = tile->latS() + (tile->latN() - tile->latS()) * (rec.lat[max2] / 65535.0);
    double const lo = tile->lonW() + (tile->lonE() - tile->lonW()) * (rec.lon[max2] / 65535.0);
    AmxPoint3d const p = TzxTools::geoToXYZ(la, lo, rec.height[max2]);
    AmxPoint3d const got = tile->vertices_->getPoint3d(max2);
    // Tile vertices are kept relative to the tile's centre, so the centre is added back before
    // comparing with the earth position. A centimetre is allowed for rounding.
    EXPECT_NEAR(got.x + tile->centre_.x, p.x, 0.01);
    EXPECT_NEAR(got.z + tile->centre_.z, p.z, 0.01);
    AmxPoint3d const uv = tile->tex_coords_->getPoint3d(max2);
    EXPECT_NEAR(uv.x, rec.lon[max2] / 65535.0, 1e-6);
    EXPECT_NEAR(uv.y, rec.lat[max2] / 65535.0, 1e-6);
    // A level not above the loaded one changes nothing.
    tile->calcVertices(0, 1);
    EXPECT_EQ(tile->loaded_level_, 2);
}

TEST(TzxTinTileLoad, LevelsReadOneByOneFromTheFileMatchTheWholeRecord) {
    // Through the terrain's file: the head alone, then each level in its own
    // request, in every cell; against each record read whole.
    Scenery s;
    TzxConeField const cone(lat_c, lon_c, 300.0, 400.0, 2500.0);
    ASSERT_TRUE(s.open(cone, params()));
    Records recs;
    ASSERT_TRUE(recs.read(s.base(), 4));
    s.loadAll(0);
    // loadAll(0) has brought level 0 to all tiles, so the steps left are 1 and 2. Serving after
    // each round makes a tile resume from what it already holds.
    for (int step = 1; step < 3; ++step) {
        for (TzxTinTile* t : s.terrain_.tin_grid_) {
            ASSERT_NE(t, nullptr);
            // activeTest sets this state when it asks for a level itself. The request is queued by
            // hand here, so the state is set by hand too; serving it brings the tile back to 2.
            t->load_state_ = 1;
            s.reader_.addRequest(t, step);
        }
        s.reader_.serve();
    }
    for (int cell = 0; cell < 16; ++cell) {
        SCOPED_TRACE(cell);
        TzxTinTile const* t = s.terrain_.tin_grid_[std::size_t(cell)];
        Tzx::TinRecord rec;
        ASSERT_TRUE(recs.record(s.base(), cell, true, rec));
        ASSERT_EQ(t->levels_.size(), rec.levels.size());
        ASSERT_FALSE(t->broken());
        int const last = static_cast<int>(rec.levels.size()) - 1;
        EXPECT_EQ(t->loaded_level_, last);
        for (int l = 0; l <= last; ++l) {
            EXPECT_EQ(flatIndices(t->levels_[l]->inner_strips_), flatIndices(rec.levels[l]->inner_strips_));
            EXPECT_EQ(flatIndices(t->levels_[l]->west_edges_[0]), flatIndices(rec.levels[l]->west_edges_[0]));
        }
        // Compares up to the highest index the finest level uses, the run of vertices loading has
        // to bring in. Normals take three values a vertex, hence 3 * n below.
        int const n = rec.levels[last]->max_vertex_index_ + 1;
        ASSERT_EQ(t->num_loaded_vertices_, n);
        EXPECT_TRUE(std::equal(rec.lat.begin(), rec.lat.begin() + n, t->vtx_lat_.begin()));
        EXPECT_TRUE(std::equal(rec.lon.begin(), rec.lon.begin() + n, t->vtx_lon_.begin()));
        EXPECT_TRUE(std::equal(rec.height.begin(), rec.height.begin() + n, t->vtx_height_.begin()));
        EXPECT_TRUE(std::equal(rec.normals.begin(), rec.normals.begin() + 3 * n, t->vtx_normals_.begin()));
    }
}

// The same records written without normal blocks, for the older versions.
TEST(TzxTinTileLoad, NormalBlocksFollowTheVersionRule) {
    TzxConeField const cone(lat_c, lon_c, 300.0, 400.0, 2500.0);
    struct Case {
        std::uint16_t major, minor;
        bool normals;
    };
    // Version 1.0 has no normal block, 1.1 and 1.2 do. The block sits between the vertices and the
    // levels, so applying the wrong rule would take level data for a normal count, or the reverse.
    for (Case c : {Case{1, 0, false}, Case{1, 1, true}, Case{1, 2, true}}) {
        Scenery s;
        ASSERT_TRUE(s.open(cone, params()));
        Records recs;
        ASSERT_TRUE(recs.read(s.base(), 4));
        if (!c.normals) {
            // Rewrite the set's TIN data in the old layout.
            std::vector<Tzx::TinRecord> all(16);
            // All 16 records have to be in memory before the file is opened with "wb", which
            // empties it.
            for (int i = 0; i < 16; ++i) ASSERT_TRUE(recs.record(s.base(), i, true, all[i]));
            FILE* tin = std::fopen((s.base() + ".tin").c_str(), "wb");
            std::vector<std::uint32_t> offs;
            for (auto const& r : all) {
                // Without normals the records are shorter and start elsewhere, so the new offsets
                // are noted while writing and the index is rewritten from them.
                offs.push_back(static_cast<std::uint32_t>(std::ftell(tin)));
                ASSERT_TRUE(r.write(tin, false));
            }
            std::fclose(tin);
            FILE* idx = std::fopen((s.base() + ".idx").c_str(), "wb");
            ASSERT_TRUE(Tzx::writeIndex(idx, offs));
            std::fclose(idx);
            // Opened again so that the scenery takes up the new index; this has to happen before
            // loadAll reads any record.
            ASSERT_TRUE(s.tin_.open(s.base(), 4, 4));
        }
        s.terrain_.version_major_ = c.major;
        s.terrain_.version_minor_ = c.minor;
        s.loadAll();
        TzxTinTile* t = s.terrain_.tinTile(2, 1);
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(t->loaded_level_, 2) << c.minor;
        EXPECT_EQ(t->normals_size_ > 0, c.normals) << c.minor;
        // Without normals the smooth normal is straight up whatever the
        // slope; the flat normal still has it.
        TzxSearchTriangle search(0.0f);
        ASSERT_TRUE(t->findTriangle(t->latS() + 0.3 * s.terrain_.dlat_, t->lonW() + 0.6 * s.terrain_.dlon_, search));
        AmxVector3d const smooth = search.getSmoothNormal();
        search.calcNormal();
        // The point has to lie on a real slope, otherwise an upright smooth normal would prove
        // nothing about missing normals.
        EXPECT_GT(std::hypot(search.local_normal_.x, search.local_normal_.y), 0.05);
        if (!c.normals) {
            // The z axis of the local frame points down, so straight up is z = -1.
            EXPECT_EQ(smooth.z, -1.0);
            EXPECT_EQ(smooth.x, 0.0);
        } else {
            EXPECT_NEAR(smooth.x, search.local_normal_.x, 0.05);
            EXPECT_NEAR(smooth.y, search.local_normal_.y, 0.05);
        }
    }
}

TEST(TzxTinTileLevels, NearerErrorWinsAndTiesGoCoarser) {
    Scenery s;
    TzxPlaneField const flat(lat_c, lon_c, 500.0, 0.0, 0.0);
    ASSERT_TRUE(s.open(flat, params()));
    auto* t = static_cast<TzxTinTile*>(s.root()->findTile(lat_c, lon_c));
    // Made-up errors in place of the built ones. They and the midpoints 25 and 6.25 are exact in
    // binary, so the ties below are true ties.
    t->level_errors_ = {40.0f, 10.0f, 2.5f};
    struct Case {
        double e;
        int level;
    };
    // The difference decides, not the ratio. 25 is 15 away from both 40 and 10, so the coarser
    // level 0 wins; 20 is 20 from 40 but 10 from 10, so level 1 does. Likewise 6.25 is 3.75 from
    // both 10 and 2.5 and stays at level 1, while 6 is nearer to 2.5.
    for (Case c : {Case{39, 0}, Case{30, 0}, Case{25, 0}, Case{20, 1}, Case{10, 1}, Case{6.25, 1}, Case{6.0, 2},
                   Case{1, 2}, Case{0, 2}})
        EXPECT_EQ(t->chooseLevel(c.e), c.level) << c.e;
}

TEST(TzxTinTileLevels, FinerLevelsAreRequestedOnceAndTheLoadedOneDrawn) {
    Scenery s;
    TzxRidgeField const ridge(lat_c, lon_c, 400.0, 300.0, 2000.0);
    ASSERT_TRUE(s.open(ridge, params()));
    s.loadAll(0);
    TzxTinTile* t = s.terrain_.tinTile(1, 1);
    ASSERT_EQ(t->loaded_level_, 0);
    double const lat = (t->latS() + t->latN()) / 2, lon = (t->lonW() + t->lonE()) / 2;
    View view(lat, lon, 300.0, lat + 0.001, lon, 300.0);
    view.k *= 100.0f;  // nearer than the finest level needs
    // No tree walk runs here, so the parent's culling state is filled in by hand before the tile
    // is tested.
    t->parent_->frustum_state_ = NyxCamera::INTERSECTING;
    // A new frame number, so that the stamp checked below can only come from this call to
    // activeTest.
    ++s.scene_.frame_;
    // The tile is active although a finer level is wanted: it draws the loaded level 0 and queues
    // a request, which load_state_ 1 shows. That state is also what marks a request as already out
    // for the second call.
    EXPECT_TRUE(t->activeTest(view.camera, view.view, view.k));
    EXPECT_EQ(t->wanted_level_, 0);
    EXPECT_EQ(t->load_state_, 1);
    EXPECT_EQ(t->frame_stamp_, s.scene_.frame_);
    std::size_t const queued = s.reader_.pending();
    EXPECT_TRUE(t->activeTest(view.camera, view.view, view.k));
    EXPECT_EQ(s.reader_.pending(), queued);  // not asked twice
    s.reader_.serve();
    // One request brings in the missing levels up to the finest, level 1 included.
    EXPECT_EQ(t->loaded_level_, 2);
    // Loading does not change the level drawn; wanted_level_ moves to 2 when the tile is tested
    // again.
    EXPECT_TRUE(t->activeTest(view.camera, view.view, view.k));
    EXPECT_EQ(t->wanted_level_, 2);
    // Far beyond the coarsest level's reach the parent draws the cell.
    View far(lat, lon, 300000.0, lat, lon, 0.0);
    EXPECT_FALSE(t->activeTest(far.camera, far.view, far.k));
    // No data yet, or nothing asked: never active.
    t->load_state_ = 0;
    EXPECT_FALSE(t->activeTest(view.camera, view.view, view.k));
}

// ---- damaged records --------------------------------------------------------

void patch(std::string const& path, long offset, std::vector<std::uint8_t> const& bytes) {
    FILE* f = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    std::fseek(f, offset, SEEK_SET);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// Low byte first, whatever the machine's own order: 70000 gives 70 11 01 00 in hex. Going through
// the unsigned type gives negative values their two's complement bytes, so -3 becomes FD FF FF FF.
std::vector<std::uint8_t> le32(std::int32_t v) {
    auto u = static_cast<std::uint32_t>(v);
    return {std::uint8_t(u), std::uint8_t(u >> 8), std::uint8_t(u >> 16), std::uint8_t(u >> 24)};
}

TEST(TzxTinTileLoad, DamagedRecordsFailAndTheTileStaysInactive) {
    TzxConeField const cone(lat_c, lon_c, 300.0, 400.0, 2500.0);
    // Where the fields of cell 0's record lie.
    struct Layout {
        // Byte positions in the .tin, counted from the start of the file so that patch can seek to
        // them directly.
        long head, count, normals, level0, level0_max, level1_max, first_index;
        int n_vertices, max0;
    };
    // Fills a reference instead of returning the layout, because ASSERT macros need a function
    // that returns void.
    auto layout = [](Scenery const& s, Layout& l) {
        Records recs;
        ASSERT_TRUE(recs.read(s.base(), 4));
        Tzx::TinRecord rec;
        ASSERT_TRUE(recs.record(s.base(), 0, true, rec));
        int const n = static_cast<int>(rec.level_errors.size());
        l.n_vertices = static_cast<int>(rec.lat.size());
        l.head = recs.offsets[0];
        // One byte for the level count, then four for the error of each level: with 3 levels the
        // vertex count starts 13 bytes after the head.
        l.count = l.head + 1 + 4 * n;
        // Skips the four-byte vertex count and three 16-bit values a vertex. For 100 vertices the
        // normal block starts 604 bytes further on, and the first level 304 bytes after that.
        l.normals = l.count + 4 + 6L * l.n_vertices;
        l.level0 = l.normals + 4 + 3L * l.n_vertices;
        FILE* f = std::fopen((s.base() + ".tin").c_str(), "rb");
        std::fseek(f, l.level0, SEEK_SET);
        // Index data varies in length, so the levels are parsed to find where they end. The
        // highest vertex index is the last field of a level, four bytes before the position
        // reached. Level 1 has to follow level 0 on the same file, since it starts where that one
        // stops.
        TzxLevel lv0(0), lv1(1);
        ASSERT_GE(lv0.load(f), 0);
        l.level0_max = std::ftell(f) - 4;
        ASSERT_GE(lv1.load(f), 0);
        l.level1_max = std::ftell(f) - 4;
        std::fclose(f);
        l.max0 = lv0.max_vertex_index_;
        l.first_index = l.level0 + 2 + 2 + 4;  // variant counts, group count, group head
    };
    struct Case {
        char const* what;
        std::function<void(std::string const&, Layout const&)> damage;
        // True where the damage must leave the tile without any levels. False makes no claim:
        // levels_ is then not looked at.
        bool head_refused;
    };
    // Each case spoils one field and keeps the record's length, so the other fields stay where the
    // layout puts them. Several values sit just past a limit: a level maximum equal to the vertex
    // count is one beyond the last index, and a normal count 3 short lacks one vertex.
    Case const cases[] = {
        {"negative level count", [](auto& p, auto& l) { patch(p, l.head, {0x80}); }, true},
        {"level count beyond the record", [](auto& p, auto& l) { patch(p, l.head, {0x7F}); }, false},
        {"vertex count beyond 16 bits", [](auto& p, auto& l) { patch(p, l.count, le32(70000)); }, false},
        {"vertices beyond the record", [](auto& p, auto& l) { patch(p, l.count, le32(l.n_vertices + 5000)); }, false},
        {"negative vertex count", [](auto& p, auto& l) { patch(p, l.count, le32(-3)); }, false},
        {"normal block of another size", [](auto& p, auto& l) { patch(p, l.normals, le32(3 * l.n_vertices - 3)); }, false},
        {"illegal primitive type", [](auto& p, auto& l) { patch(p, l.first_index - 2, {7, 0}); }, false},
        {"index beyond the level's vertices", [](auto& p, auto& l) { patch(p, l.first_index, {0xFF, 0xFF}); }, false},
        {"level maximum beyond the vertices", [](auto& p, auto& l) { patch(p, l.level0_max, le32(l.n_vertices)); }, false},
        {"finer level with fewer vertices",
         [](auto& p, auto& l) { patch(p, l.level1_max, le32(l.max0 - 1)); }, false},
    };
    // Every tile gives back to the terrain's total what it counted: levels
    // read before a damaged one included.
    auto const balanced = [](std::int64_t start) { EXPECT_EQ(TzxTerrain::memsize_, start); };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::int64_t const start = TzxTerrain::memsize_;
        // Held by pointer so that the scenery can be destroyed inside the loop, before the memory
        // total is compared with its value from before the scenery existed.
        auto s_ptr = std::make_unique<Scenery>();
        Scenery& s = *s_ptr;
        ASSERT_TRUE(s.open(cone, params()));
        Layout l;
        // The layout is measured on the intact record, because finding it means parsing the very
        // fields that are then spoiled. loadAll comes last, so that the tiles meet the damage.
        layout(s, l);
        c.damage(s.base() + ".tin", l);
        s.loadAll();
        TzxTinTile* bad = s.terrain_.tinTile(0, 0);
        ASSERT_NE(bad, nullptr);
        EXPECT_TRUE(bad->broken());
        EXPECT_EQ(bad->load_state_, 2);  // the request ended
        if (c.head_refused) {
            EXPECT_TRUE(bad->levels_.empty());
        }
        // Levels ahead of the damage may have loaded in an earlier request, so the exact level is
        // left open; the finest must not be reached.
        EXPECT_LT(bad->loaded_level_, 2);
        TzxSearchTriangle search(0.0f);
        EXPECT_FALSE(bad->findTriangle(bad->latS() + 1e-5, bad->lonW() + 1e-5, search));
        View view(bad->latS(), bad->lonW(), 500.0, bad->latS() + 0.001, bad->lonW(), 400.0);
        // Close, enlarged and with the parent in view, as in the level test where a sound tile is
        // active. A false result therefore comes from the damage and not from distance or culling.
        view.k *= 100.0f;
        bad->parent_->frustum_state_ = NyxCamera::INTERSECTING;
        EXPECT_FALSE(bad->activeTest(view.camera, view.view, view.k));
        // The neighbours are untouched.
        EXPECT_EQ(s.terrain_.tinTile(0, 1)->loaded_level_, 2);
        EXPECT_FALSE(s.terrain_.tinTile(0, 1)->broken());
        s_ptr.reset();
        balanced(start);
    }
    // A file cut short inside the last record: its finer levels fail.
    std::int64_t const start = TzxTerrain::memsize_;
    auto s_ptr = std::make_unique<Scenery>();
    Scenery& s = *s_ptr;
    ASSERT_TRUE(s.open(cone, params()));
    Records recs;
    ASSERT_TRUE(recs.read(s.base(), 4));
    ASSERT_EQ(::truncate((s.base() + ".tin").c_str(), recs.tin_size - 40), 0);
    ASSERT_TRUE(s.tin_.open(s.base(), 4, 4));
    s.loadAll(0);
    // The cut takes 40 bytes off the end of the file, so it hits the record with the highest
    // offset, whichever cell that belongs to. Its level 0 lies ahead of the cut and has loaded.
    std::uint32_t const last = *std::max_element(recs.offsets.begin(), recs.offsets.end());
    int const cell = static_cast<int>(std::find(recs.offsets.begin(), recs.offsets.end(), last) - recs.offsets.begin());
    TzxTinTile* cut = s.terrain_.tin_grid_[cell];
    EXPECT_EQ(cut->loaded_level_, 0);
    cut->load_state_ = 1;
    s.reader_.addRequest(cut, 2);
    // Taken with level 0 loaded and the request queued but not served, so any difference
    // afterwards comes from the failed request alone.
    std::int64_t const before = TzxTerrain::memsize_;
    int const held = cut->mem_size_;
    s.reader_.serve();
    EXPECT_TRUE(cut->broken());
    EXPECT_EQ(cut->loaded_level_, 0);
    // Level 1 read before the cut level 2: dropped with it, counted nowhere.
    EXPECT_EQ(cut->mem_size_, held);
    EXPECT_EQ(TzxTerrain::memsize_, before);
    s_ptr.reset();
    balanced(start);
}

// ---- ground heights and normals ---------------------------------------------

// Heights at seeded points of every cell from every level, against the shape.
template <class Check>
void everyLevel(Scenery& s, int points, Check check) {
    // A fixed seed gives the same points in every run, so a failure can be repeated.
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (TzxTinTile* t : s.terrain_.tin_grid_) {
        ASSERT_NE(t, nullptr);
        for (int level = 0; level < static_cast<int>(t->levels_.size()); ++level)
            for (int i = 0; i < points; ++i) {
                double const lat = t->latS() + u(rng) * (t->latN() - t->latS());
                double const lon = t->lonW() + u(rng) * (t->lonE() - t->lonW());
                // A new search for each point, so that no triangle kept from the last point can
                // answer for this one.
                TzxSearchTriangle search(0.0f);
                // Naming the level overrides the resolution of 0, which would otherwise lead to
                // the finest level; the check on strip_level_ below confirms it.
                search.level_ = level;
                ASSERT_TRUE(t->findTriangle(lat, lon, search)) << lat << " " << lon;
                ASSERT_EQ(search.strip_level_, level);
                check(*t, search, lat, lon, level);
            }
    }
}

TEST(TzxTinTileGround, PlanesAreExactUpToWholeMetres) {
    TzxPlaneField const flat(lat_c, lon_c, 512.0, 0.0, 0.0);
    TzxPlaneField const slope(lat_c, lon_c, 800.0, 0.06, -0.04);
    for (TzxPlaneField const* f : {&flat, &slope}) {
        Scenery s;
        ASSERT_TRUE(s.open(*f, params()));
        s.loadAll();
        // Heights are stored in whole metres. The flat plane's 512 is stored exactly, while on the
        // slope a vertex can be off by up to 0.5 m. Blending three vertices with weights from 0 to
        // 1 that sum to 1 cannot make that larger.
        double const tol = f == &flat ? 1e-9 : 0.5 + 1e-6;
        everyLevel(s, 40, [&](TzxTinTile const&, TzxSearchTriangle const& st, double lat, double lon, int) {
            EXPECT_NEAR(st.height_, f->height(lat, lon), tol);
            EXPECT_NEAR(st.w0_ + st.w1_ + st.w2_, 1.0, 1e-9);
            // Points on an edge have a weight of zero, which rounding may push slightly below.
            EXPECT_GE(std::min({st.w0_, st.w1_, st.w2_}), -1e-9);
        });
    }
}

TEST(TzxTinTileGround, RidgeAndConeWithinEachLevelsError) {
    TzxRidgeField const ridge(lat_c, lon_c, 400.0, 300.0, 2000.0);
    TzxConeField const cone(lat_c, lon_c, 300.0, 400.0, 2500.0);
    // The casts give both list entries one pointer type; without them the type of the list could
    // not be deduced.
    for (TzxHeightField const* f : {static_cast<TzxHeightField const*>(&ridge), static_cast<TzxHeightField const*>(&cone)}) {
        Scenery s;
        ASSERT_TRUE(s.open(*f, params(8000.0, 3, 4)));
        s.loadAll();
        everyLevel(s, 60, [&](TzxTinTile const& t, TzxSearchTriangle const& st, double lat, double lon, int level) {
            // The whole metres of the stored heights come on top.
            EXPECT_LE(std::fabs(st.height_ - f->height(lat, lon)), t.level_errors_[level] + 0.5) << f->describe();
            EXPECT_EQ(st.tile_error_, t.level_errors_[level]);
        });
        // The level follows the resolution asked for.
        TzxTinTile* t = s.terrain_.tinTile(1, 1);
        double const lat = (t->latS() + t->latN()) / 2, lon = (t->lonW() + t->lonE()) / 2;
        for (int level = 0; level < 4; ++level) {
            // Asking for exactly a level's own error must not give a coarser one. The request for
            // 1e6 m further down goes far the other way and has to end at level 0.
            TzxSearchTriangle search(t->level_errors_[level]);
            ASSERT_TRUE(t->findTriangle(lat, lon, search));
            EXPECT_LE(search.tile_error_, t->level_errors_[level]);
        }
        TzxSearchTriangle coarse(1e6f);
        ASSERT_TRUE(t->findTriangle(lat, lon, coarse));
        EXPECT_EQ(coarse.strip_level_, 0);
    }
}

TEST(TzxTinTileGround, CachedTriangleAnswersAsTheFullSearchDoes) {
    TzxConeField const cone(lat_c, lon_c, 300.0, 400.0, 2500.0);
    Scenery s;
    ASSERT_TRUE(s.open(cone, params()));
    s.loadAll();
    TzxTinTile* t = s.terrain_.tinTile(2, 2);
    // Kept across the whole walk, so it starts each step from the triangle it found last, while
    // the new search beside it starts with none.
    TzxSearchTriangle moving(0.0f);
    double lat = t->latS() + 0.1 * s.terrain_.dlat_, lon = t->lonW() + 0.2 * s.terrain_.dlon_;
    // 200 steps of 0.004 and 0.003 cells lead from 0.1 to 0.9 in latitude and from 0.2 to 0.8 in
    // longitude, so the walk crosses many triangles but stays inside this tile.
    for (int i = 0; i < 200; ++i) {
        lat += 0.004 * s.terrain_.dlat_;
        lon += 0.003 * s.terrain_.dlon_;
        TzxSearchTriangle fresh(0.0f);
        ASSERT_TRUE(t->findTriangle(lat, lon, moving));
        ASSERT_TRUE(t->findTriangle(lat, lon, fresh));
        EXPECT_NEAR(moving.height_, fresh.height_, 1e-9) << i;
        EXPECT_EQ(moving.tile_.get(), t);
    }
    // Vertices and edges count as inside.
    int i0, i1, i2;
    auto const& lv = *t->levels_[2];
    int const v = lv.inner_strips_.arrays_[0]->indices_[0];
    // This overload works in the stored 16-bit units and takes longitude before latitude, the
    // reverse of the one above. Several triangles can share the vertex, so it may turn up as any
    // of the three corners.
    EXPECT_EQ(t->findTriangle(lv.inner_strips_, t->vtx_lon_[v], t->vtx_lat_[v], i0, i1, i2), 1.0);
    EXPECT_TRUE(i0 == v || i1 == v || i2 == v);
    // Three points on a line give 0, and a counterclockwise turn gives a positive value.
    EXPECT_EQ(TzxTinTile::iorient(0, 0, 10, 0, 5, 0), 0.0);
    EXPECT_GT(TzxTinTile::iorient(0, 0, 10, 0, 0, 10), 0.0);
    // 7 is a marker to show whether the weights are written. The corners (0,0), (2,2) and (4,4)
    // lie on one line, so the triangle has no area: the result is 0 and the first weight keeps its
    // 7, even though the point (1,1) is on that line.
    double w1 = 7, w2 = 7, w3 = 7;
    EXPECT_EQ(TzxTinTile::evalTriang(1, 1, 0, 0, 5, 2, 2, 6, 4, 4, 7, w1, w2, w3), 0.0);
    EXPECT_EQ(w1, 7.0);
}

TEST(TzxTinTileGround, SmoothNormalsBlendTheVertexNormals) {
    TzxConeField const cone(lat_c, lon_c, 300.0, 400.0, 2500.0);
    Scenery s;
    ASSERT_TRUE(s.open(cone, params()));
    s.loadAll();
    // Over the cone's flank the smooth normal leans away from the top, and
    // between differing vertex normals it is shorter than 1.
    TzxTinTile* t = s.terrain_.tinTile(1, 2);
    double const lat = (t->latS() + t->latN()) / 2, lon = (t->lonW() + t->lonE()) / 2;
    TzxSearchTriangle search(0.0f);
    ASSERT_TRUE(t->findTriangle(lat, lon, search));
    AmxVector3d const n = search.getSmoothNormal();
    EXPECT_LT(n.z, -0.8);
    EXPECT_LT(n.x, -0.02);  // south of the top: the normal leans south
    // Unit normals are blended by weight and not stretched back to length 1, so callers that need
    // a unit vector have to normalize the result.
    EXPECT_LE(n.length(), 1.0 + 1e-6);
    AmxVector3d const a = t->vertexNormal(search.v0_), b = t->vertexNormal(search.v1_);
    // Shows that the blend above really mixed different normals; with equal ones the test would
    // pass without any blending.
    EXPECT_NE(a.x, b.x);
    // An index without a normal gives straight up, the same answer a tile without normal data
    // gives.
    EXPECT_EQ(t->vertexNormal(-1).z, -1.0);
}

}  // namespace
