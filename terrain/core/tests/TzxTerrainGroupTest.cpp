// The terrain group over builder sceneries: which terrain answers, which
// blocks it takes, the guaranteed elevation, the ring prefetch and its
// progress, the reader thread's end and the noise program.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "KbxRef.h"
#include "NyxCamera.h"
#include "NyxNoiseTexture2D.h"
#include "NyxProgram.h"
#include "NyxScene.h"
#include "TestSupport.h"
#include "TzxDataReaderThread.h"
#include "TzxGeo.h"
#include "TzxHeightField.h"
#include "TzxProgressCallback.h"
#include "TzxSceneryBlocks.h"
#include "TzxSearchTriangle.h"
#include "TzxTerrain.h"
#include "TzxTerrainBuilder.h"
#include "TzxTerrainGroup.h"
#include "TzxTools.h"
#include "objects/TzxShadowObject.h"
#include "tiles/TzxTinTile.h"

namespace {

constexpr double lat0 = 44.2, lon0 = 5.9;
constexpr double cell = 0.01;  // degrees

// A set of 2^(levels-1) cells a side with its south-west corner at (lat, lon).
std::string buildSet(std::string const& dir, TzxHeightField const& field, double lat, double lon, int levels = 2,
                     int tin_levels = 3) {
    TzxBuildParams p;
    p.lat0 = lat;
    p.lon0 = lon;
    p.dlat = p.dlon = cell;
    p.levels = levels;
    p.tin_levels = tin_levels;
    p.tex_size = 0;
    p.threads = 1;
    std::string error;
    EXPECT_TRUE(buildTerrain(field, p, dir, error)) << error;
    return dir + "/" + p.base;
}

TzxPlaneField flat(double h) { return TzxPlaneField(lat0, lon0, h, 0.0, 0.0); }

struct Progress : TzxProgressCallback {
    void update(float p) override { values.push_back(p); }
    std::vector<float> values;
};

NyxCamera prefetchCamera() {
    NyxCamera camera;
    camera.viewport_ = {0, 0, 800, 600};
    camera.setPerspective(60.0, 800.0 / 600.0, 0.01, 1000.0);
    return camera;
}

int loadedTiles(TzxTerrain const& t) {
    int n = 0;
    for (TzxTinTile const* tile : t.tin_grid_) n += tile && tile->loaded_level_ >= 0;
    return n;
}

class TzxTerrainGroupTest : public ::testing::Test {
protected:
    TzxTerrainGroupTest() { TzxTerrain::memsize_ = 0; }
    ~TzxTerrainGroupTest() override { group_ = nullptr; }

    vttest::TempDir tmp_;
    NyxScene scene_;
    KbxRef<TzxTerrainGroup> group_{new TzxTerrainGroup(&scene_)};
};

// Two 2 x 2-cell sets side by side, west at 100 m and east at 300 m, and a
// third at 500 m overlapping the east one's northern quarter.
TEST_F(TzxTerrainGroupTest, TheFirstTerrainHoldingAPointAnswersIt) {
    KbxRef<TzxShadowObject> shadow(new TzxShadowObject(nullptr, 16));
    group_->shadow_objects_.push_back(shadow);
    ASSERT_TRUE(group_->addTerrainFile(buildSet(tmp_.file("w"), flat(100), lat0, lon0), 44, 5, 1));
    ASSERT_TRUE(group_->addTerrainFile(buildSet(tmp_.file("e"), flat(300), lat0, lon0 + 2 * cell), 44, 6, 1));
    ASSERT_TRUE(group_->addTerrainFile(buildSet(tmp_.file("n"), flat(500), lat0 + 1.5 * cell, lon0 + 2 * cell), 45, 6, 1));
    ASSERT_EQ(group_->terrains_.size(), 3u);
    EXPECT_EQ(group_->getChildren().size(), 3u);
    EXPECT_DOUBLE_EQ(group_->lat_min_, lat0);
    EXPECT_DOUBLE_EQ(group_->lon_min_, lon0);
    EXPECT_NEAR(group_->lat_max_, lat0 + 3.5 * cell, 1e-12);
    EXPECT_NEAR(group_->lon_max_, lon0 + 4 * cell, 1e-12);
    for (auto const& t : group_->terrains_) {
        EXPECT_EQ(t->group_, group_.get());
        ASSERT_EQ(t->shadow_objects_.size(), 1u);
        EXPECT_EQ(t->shadow_objects_[0], shadow);
    }

    struct Case {
        char const* where;
        double lat, lon, elevation;
    } const cases[] = {
        {"west", lat0 + 0.5 * cell, lon0 + 0.5 * cell, 100},
        {"east", lat0 + 0.5 * cell, lon0 + 3.5 * cell, 300},
        {"shared edge: the west set came first", lat0 + 0.5 * cell, lon0 + 2 * cell, 100},
        {"overlap: the east set came first", lat0 + 1.75 * cell, lon0 + 3.5 * cell, 300},
        {"only the northern set", lat0 + 3 * cell, lon0 + 3.5 * cell, 500},
        {"north-west corner of the west set", lat0 + 2 * cell, lon0, 100},
    };
    TzxSearchTriangle tri(0.0f);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.where);
        EXPECT_NEAR(group_->calcElevation(c.lat, c.lon, 0.0), c.elevation, 0.01);
        ASSERT_TRUE(group_->findTriangle(c.lat, c.lon, tri));
        EXPECT_NEAR(tri.height_, c.elevation, 0.01);
        EXPECT_NEAR(group_->calcElevationGuaranteed(c.lat, c.lon, tri), c.elevation, 0.01);
        ASSERT_NE(group_->getTerrain(c.lat, c.lon), nullptr);
    }
    // One record carried across the terrains: the northern set's TIN tile
    // that answered last also covers the overlap, yet never answers there
    // for the terrain in front of it.
    ASSERT_NE(group_->prefetchTile(lat0 + 2.2 * cell, lon0 + 3.5 * cell, 1), nullptr);
    ASSERT_TRUE(group_->findTriangle(lat0 + 2.2 * cell, lon0 + 3.5 * cell, tri));
    EXPECT_GE(tri.strip_level_, 0);
    EXPECT_NEAR(tri.height_, 500, 0.01);
    ASSERT_TRUE(group_->findTriangle(lat0 + 1.75 * cell, lon0 + 3.5 * cell, tri));
    EXPECT_NEAR(tri.height_, 300, 0.01);
    EXPECT_NEAR(group_->calcElevationGuaranteed(lat0 + 1.75 * cell, lon0 + 3.5 * cell, tri), 300, 0.01);

    // A ray down onto the east set meets its ground; one up meets nothing.
    AmxPoint3d const above = TzxTools::geoToXYZ(lat0 + 0.5 * cell, lon0 + 3.5 * cell, 1000.0);
    AmxVector3d const up = (above - AmxPoint3d(0, 0, 0)) / (above - AmxPoint3d(0, 0, 0)).length();
    AmxPoint3d hit;
    ASSERT_TRUE(group_->intersectRay(above, -up, 5000.0, hit));
    EXPECT_NEAR((hit - above).length(), 700.0, 1.0);
    EXPECT_FALSE(group_->intersectRay(above, up, 5000.0, hit));

    // Outside every terrain.
    double const lat = lat0 + 2.5 * cell, lon = lon0 + 0.5 * cell;  // north of the west set
    EXPECT_EQ(group_->getTerrain(lat, lon), nullptr);
    EXPECT_EQ(group_->calcElevation(lat, lon, 0.0), TzxGroundQuery::no_data);
    EXPECT_EQ(group_->calcElevationGuaranteed(lat, lon, tri), TzxGroundQuery::no_data);
    EXPECT_FALSE(group_->findTriangle(lat, lon, tri));
    EXPECT_EQ(group_->findExistingTile(lat, lon, 0.0), nullptr);
    EXPECT_EQ(group_->prefetchTile(lat, lon, 1), nullptr);
    EXPECT_EQ(group_->prefetchTile(lat, lon, 5.0, 1), nullptr);
}

TEST_F(TzxTerrainGroupTest, AGreaterBlockNumberAtTheSamePositionKeepsALesserOneOut) {
    // No terrains: limits that any terrain narrows.
    group_->calcLimits();
    EXPECT_EQ(group_->lat_min_, 999.0);
    EXPECT_EQ(group_->lon_min_, 999.0);
    EXPECT_EQ(group_->lat_max_, -999.0);
    EXPECT_EQ(group_->lon_max_, -999.0);

    std::string const low = buildSet(tmp_.file("low"), flat(100), lat0, lon0);
    std::string const high = buildSet(tmp_.file("high"), flat(200), lat0, lon0);
    struct Case {
        int first, second;
        size_t terrains;
        double elevation;
    } const cases[] = {{2, 1, 1, 200}, {1, 2, 2, 100}, {1, 1, 2, 100}};
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " then " << c.second);
        group_ = new TzxTerrainGroup(&scene_);
        ASSERT_TRUE(group_->addTerrainFile(c.first == 1 ? low : high, 44, 5, c.first));
        ASSERT_TRUE(group_->addTerrainFile(c.second == 1 ? low : high, 44, 5, c.second));
        EXPECT_EQ(group_->terrains_.size(), c.terrains);
        EXPECT_NEAR(group_->calcElevation(lat0 + cell, lon0 + cell, 0.0), c.elevation, 0.01);
    }
    // Another block position is never kept out.
    ASSERT_TRUE(group_->addTerrainFile(low, 44, 6, 0));
    EXPECT_EQ(group_->terrains_.size(), 3u);
}

TEST(TzxSceneryBlocks, NamesGivePositionAndNumber) {
    struct Case {
        char const* name;
        bool ok;
        int lat, lon, number;
    } const cases[] = {
        {"BLK047N008E01", true, 47, 8, 1},
        {"BLK047N009E01", true, 47, 9, 1},
        {"BLK033S070W02", true, -33, -70, 2},
        {"BLK000N000E00", true, 0, 0, 0},
        {"BLK047X008Y03", true, 47, 8, 3},
        {"blk047n008e01", false, 0, 0, 0},  // listed (any case), but not the pattern
        {"BLK47N008E01", false, 0, 0, 0},   // a digit short
        {"BLK-47N008E01", false, 0, 0, 0},  // a sign is no digit
        {"BLK047N008E", false, 0, 0, 0},
        {"BLK0470008E01", false, 0, 0, 0},  // a digit where the hemisphere goes
        {"xBLK047N008E01", false, 0, 0, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Tzx::SceneryBlock b;
        ASSERT_EQ(Tzx::parseSceneryBlock(c.name, b), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(b.lat, c.lat);
        EXPECT_EQ(b.lon, c.lon);
        EXPECT_EQ(b.number, c.number);
    }
}

// Two blocks at one position covering the same ground at different heights:
// taken in name order, number 01 comes first, so 02 joins and 01 answers,
// whatever order the directory lists them in.
TEST_F(TzxTerrainGroupTest, SceneryBlocksAreTakenInNameOrder) {
    std::string const dir = tmp_.file("scenery");
    for (char const* name : {"BLK044N005E02", "BLK044N005E09", "BLK044N005E01", "BLK044N005E05"}) {
        double const h = 100.0 * (name[12] - '0');
        buildSet(dir + "/" + name, flat(h), lat0, lon0);
    }
    std::vector<Tzx::SceneryBlock> const blocks = Tzx::findSceneryBlocks(dir);
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks.front().name, "BLK044N005E01");
    EXPECT_EQ(blocks.front().base, dir + "/BLK044N005E01/terrain");
    EXPECT_EQ(blocks.back().name, "BLK044N005E09");

    EXPECT_EQ(group_->addScenery(dir), 4);
    ASSERT_EQ(group_->terrains_.size(), 4u);
    EXPECT_EQ(group_->terrains_[0]->block_number_, 1);
    EXPECT_EQ(group_->terrains_[0]->block_lat_, 44);
    EXPECT_EQ(group_->terrains_[0]->block_lon_, 5);
    EXPECT_NEAR(group_->calcElevation(lat0 + cell, lon0 + cell, 0.0), 100.0, 0.01);

    // Without blocks the scenery's own set, at block 0; without that nothing.
    std::string const single = tmp_.file("single");
    buildSet(single, flat(700), lat0, lon0);
    group_ = new TzxTerrainGroup(&scene_);
    EXPECT_EQ(group_->addScenery(single), 1);
    EXPECT_NEAR(group_->calcElevation(lat0 + cell, lon0 + cell, 0.0), 700.0, 0.01);
    EXPECT_EQ(group_->addScenery(tmp_.file("nothing")), 0);
    EXPECT_EQ(group_->terrains_.size(), 1u);
}

// Hills finer than the grid: the coarse answer is the grid's, a fine one
// loads the cell's finest level.
TEST_F(TzxTerrainGroupTest, GuaranteedElevationLoadsOnlyForAFinerResolution) {
    TzxFractalField const hills(lat0, lon0, 11, 600.0, 300.0, 1500.0, 4);
    ASSERT_TRUE(group_->addTerrainFile(buildSet(tmp_.file("hills"), hills, lat0, lon0, 2, 4), 44, 5, 1));
    double const lat = lat0 + 1.37 * cell, lon = lon0 + 0.61 * cell;
    double const truth = hills.height(lat, lon);
    std::int64_t const opened = TzxTerrain::memsize_;

    TzxSearchTriangle coarse(5000.0f);
    double const rough = group_->calcElevationGuaranteed(lat, lon, coarse);
    EXPECT_NE(rough, TzxGroundQuery::no_data);
    EXPECT_EQ(TzxTerrain::memsize_, opened) << "a coarse answer loads nothing";
    EXPECT_LT(coarse.strip_level_, 0) << "answered by the grid";

    TzxSearchTriangle fine(0.5f);
    double const exact = group_->calcElevationGuaranteed(lat, lon, fine);
    EXPECT_GT(TzxTerrain::memsize_, opened);
    EXPECT_EQ(group_->loadedBytes(), TzxTerrain::memsize_);
    TzxTinTile const* tile = group_->terrains_[0]->tinTile(1, 0);
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->loaded_level_, static_cast<int>(tile->levels_.size()) - 1);
    EXPECT_EQ(fine.strip_level_, tile->loaded_level_);
    EXPECT_LT(fine.tile_error_, coarse.tile_error_);
    EXPECT_LE(std::fabs(exact - truth), fine.tile_error_ + 1.0);
    EXPECT_LT(std::fabs(exact - truth), std::fabs(rough - truth));
}

class PrefetchArea : public TzxTerrainGroupTest {
protected:
    // 8 x 8 cells of about 1.1 km; the start in cell (3, 4).
    void SetUp() override {
        TzxFractalField const hills(lat0 + 4 * cell, lon0 + 4 * cell, 7, 400.0, 300.0, 3000.0, 4);
        ASSERT_TRUE(group_->addTerrainFile(buildSet(tmp_.file("hills"), hills, lat0, lon0, 4, 3), 44, 5, 1));
        terrain_ = group_->terrains_[0].get();
    }
    double const lat_ = lat0 + 3.5 * cell, lon_ = lon0 + 4.5 * cell;
    NyxCamera camera_ = prefetchCamera();
    TzxTerrain* terrain_ = nullptr;
    Progress progress_;
};

TEST_F(PrefetchArea, ARadiusBelowOneCellLoadsTheCentreAlone) {
    for (double radius : {500.0, 0.0, -3000.0, std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(radius);
        group_ = new TzxTerrainGroup(&scene_);
        SetUp();
        TzxTerrain::memsize_ = 0;
        progress_.values.clear();
        TzxTinTile* tile = group_->prefetchArea(lat_, lon_, 1 << 30, 1 << 30, radius, camera_, &progress_);
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile, terrain_->tinTile(3, 4));
        EXPECT_EQ(tile->loaded_level_, static_cast<int>(tile->levels_.size()) - 1);
        EXPECT_EQ(tile->load_state_, 2);
        EXPECT_EQ(loadedTiles(*terrain_), 1);
        ASSERT_EQ(progress_.values.size(), 2u);
        EXPECT_EQ(progress_.values[0], 0.0f);
        EXPECT_FLOAT_EQ(progress_.values[1], static_cast<float>(TzxTerrain::memsize_) / float(1 << 30));
    }
}

TEST_F(PrefetchArea, RingsCoverTheRadiusAndReportEachCell) {
    // Two rings: 5 x 5 cells, 24 of them on the borders.
    testing::internal::CaptureStderr();
    TzxTinTile* tile = group_->prefetchArea(lat_, lon_, 1 << 30, 1 << 30, 2.5 * cell / Tzx::meters_to_deg, camera_,
                                            &progress_);
    std::string const err = testing::internal::GetCapturedStderr();
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(loadedTiles(*terrain_), 25);
    for (int r = 1; r <= 5; ++r)
        for (int c = 2; c <= 6; ++c) EXPECT_NE(terrain_->tinTile(r, c), nullptr) << r << "," << c;
    EXPECT_EQ(progress_.values.size(), 1u + 1u + 24u);
    for (size_t i = 1; i < progress_.values.size(); ++i) EXPECT_GE(progress_.values[i], progress_.values[i - 1]);
    EXPECT_NE(err.find("Prefetch area done, mem = " + std::to_string(TzxTerrain::memsize_) + "\n"),
              std::string::npos);
}

TEST_F(PrefetchArea, StopsAtTheCellThatFillsTheBudget) {
    // The budget of the centre's data and a little: the first ring's first
    // cell fills it, and the load stops right there.
    ASSERT_NE(group_->prefetchTile(lat_, lon_, 0), nullptr);
    std::int64_t const centre = TzxTerrain::memsize_;
    group_ = new TzxTerrainGroup(&scene_);
    SetUp();
    TzxTerrain::memsize_ = 0;
    std::int64_t const limit = centre + 1;
    ASSERT_NE(group_->prefetchArea(lat_, lon_, limit, 1 << 30, 50000.0, camera_, &progress_), nullptr);
    EXPECT_GE(TzxTerrain::memsize_, limit);
    EXPECT_EQ(loadedTiles(*terrain_), 2);
    // South-west of the centre: the ring starts at its south-west corner.
    ASSERT_NE(terrain_->tinTile(2, 3), nullptr);
    EXPECT_GE(terrain_->tinTile(2, 3)->loaded_level_, 0);
    EXPECT_GE(progress_.values.back(), 1.0f);
}

TEST_F(PrefetchArea, NoTileAtThePointGivesNullAfterProgressZero) {
    EXPECT_EQ(group_->prefetchArea(lat0 - cell, lon_, 1 << 30, 1 << 30, 50000.0, camera_, &progress_), nullptr);
    EXPECT_EQ(progress_.values, std::vector<float>{0.0f});
    TzxTerrainGroup empty(&scene_);
    Progress p;
    EXPECT_EQ(empty.prefetchArea(lat_, lon_, 1 << 30, 1 << 30, 50000.0, camera_, &p), nullptr);
    EXPECT_EQ(p.values, std::vector<float>{0.0f});
}

// The reader thread must not outlive the group: a pass under way reads into
// the tiles of terrains the group lets go.
TEST_F(TzxTerrainGroupTest, DestructionEndsTheReaderThreadFirst) {
    KbxRef<TzxDataReaderThread> thread = group_->reader_thread_;
    // Never started: asking it to stop does nothing.
    group_->stopReaderThread();
    EXPECT_FALSE(thread->isRunning());

    TzxFractalField const hills(lat0, lon0, 3, 400.0, 300.0, 3000.0, 4);
    ASSERT_TRUE(group_->addTerrainFile(buildSet(tmp_.file("hills"), hills, lat0, lon0, 4, 4), 44, 5, 1));
    TzxTerrain* terrain = group_->terrains_[0].get();
    // Every cell asks for its record; the reader starts on them.
    for (int r = 0; r < terrain->nlat_; ++r)
        for (int c = 0; c < terrain->nlon_; ++c)
            terrain->root_tile_->findTile(lat0 + (r + 0.5) * cell, lon0 + (c + 0.5) * cell);
    terrain->processFinishedData();
    group_ = nullptr;
    EXPECT_FALSE(thread->isRunning());
}

TEST_F(TzxTerrainGroupTest, NoiseProgramComesWithBothShaderFiles) {
    std::string const saved_dir = Tzx::shader_dir;
    Tzx::shader_dir = tmp_.path();
    tmp_.write("noise_vertex.glsl", "void main() { gl_Position = ftransform(); }\n");

    ASSERT_TRUE(group_->initialize());
    ASSERT_NE(group_->noise_texture_, nullptr);
    EXPECT_EQ(group_->noise_texture_->image().width(), 1024);
    EXPECT_EQ(group_->noise_texture_->image().format(), NyxImage::RGBA_32);
    EXPECT_EQ(group_->noise_program_, nullptr) << "no fragment shader";

    tmp_.write("noise_fragment.glsl", "void main() { gl_FragColor = vec4(1.0); }\n");
    group_ = new TzxTerrainGroup(&scene_);
    ASSERT_TRUE(group_->initialize());
    ASSERT_NE(group_->noise_program_, nullptr);
    EXPECT_EQ(group_->noise_program_->shaders_.size(), 2u);
    ASSERT_EQ(group_->noise_program_->uniforms_.size(), 3u);
    NyxUniform const& radius = group_->noise_program_->uniforms_[2];
    EXPECT_EQ(radius.name_, "TileRadius");
    EXPECT_EQ(radius.fvalues_, std::vector<float>{2000.0f});
    EXPECT_EQ(group_->noise_program_->uniforms_[1].name_, "NoiseTex");
    EXPECT_EQ(group_->noise_program_->uniforms_[1].ivalues_, std::vector<std::int32_t>{1});

    // Noise switched off: neither texture nor program.
    Tzx::use_terrain_noise = false;
    group_ = new TzxTerrainGroup(&scene_);
    EXPECT_TRUE(group_->initialize());
    EXPECT_EQ(group_->noise_texture_, nullptr);
    Tzx::use_terrain_noise = true;
    Tzx::shader_dir = saved_dir;
}

}  // namespace
