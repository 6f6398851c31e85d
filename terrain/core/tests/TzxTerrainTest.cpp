// A terrain opened from a builder file set with its background reader:
// initialisation and its refusals, ground queries over the real tiles, the
// synchronous loads, and the per-frame hand-over of finished requests.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include "HandOver.h"
#include "KbxThread.h"
#include "NyxGroup.h"
#include "NyxIndexRender.h"
#include "NyxNativeIO.h"
#include "NyxTransform.h"
#include "NyxVertexArrayGroup.h"
#include "TerrainFileSet.h"
#include "TileScenery.h"
#include "TzxDataReaderThread.h"
#include "TzxSearchTriangle.h"
#include "objects/TzxTileModel.h"
#include "objects/TzxTileModelBatch.h"
#include "objects/TzxTileModelFactory.h"
#include "objects/TzxTileModelList.h"
#include "requests/TzxTerrainReader.h"
#include "requests/TzxTileDataRequest.h"

using namespace tiletest;

namespace {

class TzxTerrainTest : public ::testing::Test {
protected:
    void SetUp() override { Tzx::data_reader_sleep = 100; }
    void TearDown() override {
        Tzx::data_reader_sleep = 2000;
        TzxTerrain::memsize_ = 0;
        TzxTerrain::max_memsize_ = 30000000;
        TzxTerrain::curr_origin_ = AmxPoint3d(0, 0, 0);
        TzxTerrain::cam_pos_ = AmxPoint3d(0, 0, 0);
        Tzx::use_textures = false;
    }

    // Opens the set into a new terrain of the fixture's scene.
    KbxRef<TzxTerrain> open(FileSet const& set) {
        KbxRef<TzxTerrain> t(new TzxTerrain(&scene_));
        EXPECT_TRUE(t->initialize(set.base()));
        return t;
    }

    NyxScene scene_;
};

double midLat(TzxTile const* t) { return (t->latS() + t->latN()) / 2; }
double midLon(TzxTile const* t) { return (t->lonW() + t->lonE()) / 2; }

int liveTinTiles(TzxTerrain const& t) {
    int n = 0;
    for (TzxTinTile* p : t.tin_grid_) n += p != nullptr;
    return n;
}

TEST_F(TzxTerrainTest, InitialisationRefusesMissingOrDamagedGridFiles) {
    FileSet set(TzxPlaneField(lat_c, lon_c, 200.0, 0.01, 0.0), params(8000.0, 2, 2));
    ASSERT_TRUE(set.ok);
    std::string const grd = set.base() + ".grd";
    auto const size = std::filesystem::file_size(grd);
    struct Case {
        char const* what;
        std::function<void()> damage;
        char const* log;
    };
    Case const cases[] = {
        {"no grid file", [&] { std::filesystem::remove(grd); }, "couldn't open Grid file: "},
        {"wrong magic",
         [&] {
             FILE* f = std::fopen(grd.c_str(), "r+b");
             std::fputs("XXXX", f);
             std::fclose(f);
         },
         "TzxTerrain: read file header failed: "},
        {"header cut short", [&] { std::filesystem::resize_file(grd, 20); }, "TzxTerrain: read file header failed: "},
        {"grid records cut short", [&] { std::filesystem::resize_file(grd, size - 6); },
         "TzxTerrain: grid records cannot be read: "},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        FileSet fresh(TzxPlaneField(lat_c, lon_c, 200.0, 0.01, 0.0), params(8000.0, 2, 2));
        std::filesystem::copy_file(fresh.base() + ".grd", grd, std::filesystem::copy_options::overwrite_existing);
        c.damage();
        KbxRef<TzxTerrain> t(new TzxTerrain(&scene_));
        testing::internal::CaptureStderr();
        EXPECT_FALSE(t->initialize(set.base()));
        std::string const err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.log), std::string::npos) << err;
        EXPECT_FALSE(t->root_tile_);
        EXPECT_EQ(t->getInputQueueSize(), 0);
        EXPECT_EQ(t->calcElevation(lat_c, lon_c, 0.0), TzxGroundQuery::no_data);
    }
}

TEST_F(TzxTerrainTest, AFileSetOpensWithItsReaderTexturesAndResidentRoot) {
    TzxBuildParams p = params(8000.0, 3, 3);
    p.tex_size = 16;
    FileSet set(TzxConeField(lat_c, lon_c, 300.0, 600.0, 3000.0), p);
    ASSERT_TRUE(set.ok);
    KbxRef<TzxTerrain> t = open(set);
    EXPECT_TRUE(t->has_tin_);
    EXPECT_EQ(t->tin_grid_.size(), 16u);
    EXPECT_EQ(t->data_dir_, set.dir);
    EXPECT_EQ(t->name_, "(Terrain)");
    EXPECT_TRUE(Tzx::use_textures);
    EXPECT_EQ(t->tex_half_size_, 8.0);
    ASSERT_TRUE(t->data_reader_);
    ASSERT_TRUE(t->reader_thread_);
    EXPECT_EQ(t->data_reader_->getThread(), t->reader_thread_.get());
    ASSERT_TRUE(t->root_tile_ && t->root_tile_->texture_);
    EXPECT_TRUE(t->root_tile_->texture_->resident_);
    EXPECT_EQ(t->root_tile_->texture_->state_, TzxTexture::REQUESTED);
    EXPECT_TRUE(t->state_ && t->state_->isEnabled(GL_BLEND));
}

TEST_F(TzxTerrainTest, WithoutAnIndexTheTreeStopsAtQuadTiles) {
    TzxPlaneField const plane(lat_c, lon_c, 250.0, 0.02, -0.01);
    FileSet set(plane, params(8000.0, 3, 3));
    ASSERT_TRUE(set.ok);
    std::filesystem::remove(set.base() + ".idx");
    KbxRef<TzxTerrain> t = open(set);
    EXPECT_FALSE(t->has_tin_);
    EXPECT_TRUE(t->tin_grid_.empty());
    int const tins = Tzx::num_tin_tiles;
    // Walking to every cell makes the quad tiles down to the last but one level.
    for (int r = 0; r < t->nlat_; ++r)
        for (int c = 0; c < t->nlon_; ++c)
            EXPECT_EQ(t->prefetchTile(t->lat_min_ + (r + 0.5) * t->dlat_, t->lon_min_ + (c + 0.5) * t->dlon_, 0), nullptr);
    EXPECT_EQ(Tzx::num_tin_tiles, tins);
    // The quad tiles answer from their corners, which are grid points.
    for (int r = 0; r <= t->nlat_; r += 2)
        for (int c = 0; c <= t->nlon_; c += 2) {
            int const v = r * t->cols_ + c;
            EXPECT_NEAR(t->calcElevation(t->latOf(v), t->lonOf(v), 0.0), plane.height(t->latOf(v), t->lonOf(v)), 0.01);
        }
}

TEST_F(TzxTerrainTest, ElevationsFollowTheBuilderSurfaceWithinTheLevelErrors) {
    TzxConeField const cone(lat_c, lon_c, 300.0, 500.0, 3000.0);
    FileSet set(cone, params(8000.0, 3, 4));
    ASSERT_TRUE(set.ok);
    KbxRef<TzxTerrain> t = open(set);
    ASSERT_NE(t->prefetchTile(lat_c, lon_c, 2), nullptr);
    ASSERT_EQ(liveTinTiles(*t), 16);
    std::mt19937 rng(37);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int i = 0; i < 400; ++i) {
        double const lat = t->lat_min_ + u(rng) * (t->lat_max_ - t->lat_min_);
        double const lon = t->lon_min_ + u(rng) * (t->lon_max_ - t->lon_min_);
        TzxTinTile const* tile = t->tinTile(int((lat - t->lat_min_) / t->dlat_), int((lon - t->lon_min_) / t->dlon_));
        ASSERT_NE(tile, nullptr);
        ASSERT_EQ(tile->loaded_level_, 3);
        double const h = t->calcElevation(lat, lon, 10.0 + i);
        // Heights are stored in whole metres.
        EXPECT_LE(std::fabs(h - cone.height(lat, lon)), tile->level_errors_.back() + 0.5) << lat << ", " << lon;
    }
    // Asking coarser never raises the resolution the terrain searches with.
    EXPECT_EQ(t->search_triangle_->resolution_, 0.0f);
    EXPECT_EQ(t->calcElevation(t->lat_max_ + 0.01, lon_c, 0.0), TzxGroundQuery::no_data);
    TzxSearchTriangle tri;
    EXPECT_FALSE(t->findTriangle(lat_c, t->lon_min_ - 0.01, tri));
    AmxVector3d n;
    ASSERT_TRUE(t->calcNormal(lat_c + 0.01, lon_c, n));
    EXPECT_LT(n.z, -0.5);
}

TEST_F(TzxTerrainTest, RaysMeetTheLoadedGround) {
    TzxConeField const cone(lat_c, lon_c, 300.0, 500.0, 3000.0);
    FileSet set(cone, params(8000.0, 3, 4));
    ASSERT_TRUE(set.ok);
    KbxRef<TzxTerrain> t = open(set);
    ASSERT_NE(t->prefetchTile(lat_c, lon_c, 2), nullptr);
    auto groundAt = [&](AmxPoint3d const& p) {
        double const r = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
        return std::make_pair(r - Tzx::earth_radius,
                              t->calcElevation(std::asin(p.z / r) * 180.0 / M_PI, std::atan2(p.y, p.x) * 180.0 / M_PI, 0.0));
    };
    struct Case {
        char const* what;
        double lat, lon, alt;     // origin
        double to_lat, to_lon;    // towards this point on the sea-level sphere
        double max_dist;
        bool hits;
    };
    Case const cases[] = {
        {"straight down onto the flank", lat_c + 0.01, lon_c, 2000.0, lat_c + 0.01, lon_c, 5000.0, true},
        {"slanted towards the top", lat_c - 0.02, lon_c, 900.0, lat_c, lon_c, 10000.0, true},
        {"too short to reach", lat_c + 0.01, lon_c, 2000.0, lat_c + 0.01, lon_c, 500.0, false},
        {"up into the sky", lat_c, lon_c, 1000.0, lat_c, lon_c, -1.0, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        AmxPoint3d const o = TzxTools::geoToXYZ(c.lat, c.lon, c.alt);
        AmxPoint3d const to = TzxTools::geoToXYZ(c.to_lat, c.to_lon, 0.0);
        AmxVector3d dir = to - o;
        double max_dist = c.max_dist;
        if (max_dist < 0.0) {
            dir = AmxVector3d(-dir.x, -dir.y, -dir.z);
            max_dist = 20000.0;
        }
        AmxPoint3d hit;
        ASSERT_EQ(t->intersectRay(o, dir, max_dist, hit), c.hits);
        if (!c.hits) continue;
        auto const [alt, ground] = groundAt(hit);
        EXPECT_NEAR(alt, ground, 0.05);
        EXPECT_LE((hit - o).length(), max_dist);
    }
}

TEST_F(TzxTerrainTest, GuaranteedElevationLoadsOnlyWhenTheTileIsTooCoarse) {
    TzxConeField const cone(lat_c, lon_c, 300.0, 500.0, 3000.0);
    FileSet set(cone, params(8000.0, 3, 4));
    ASSERT_TRUE(set.ok);
    KbxRef<TzxTerrain> t = open(set);
    double const lat = lat_c + 0.004, lon = lon_c + 0.003;
    TzxTinTile* tile = t->prefetchTile(lat, lon, 1e9, 0);
    ASSERT_NE(tile, nullptr);
    ASSERT_EQ(tile->loaded_level_, 0);

    TzxSearchTriangle coarse(tile->level_errors_[0] + 1.0f);
    ASSERT_NE(t->calcElevationGuaranteed(lat, lon, coarse), TzxGroundQuery::no_data);
    EXPECT_EQ(tile->loaded_level_, 0);

    float const r = tile->level_errors_[1];
    ASSERT_LT(r, tile->level_errors_[0]);
    TzxSearchTriangle fine(r);
    double const h = t->calcElevationGuaranteed(lat, lon, fine);
    EXPECT_EQ(tile->loaded_level_, TzxTerrain::nearestLevel(tile->level_errors_, r));
    EXPECT_GE(tile->loaded_level_, 1);
    EXPECT_LE(fine.tile_error_, r);
    EXPECT_LE(std::fabs(h - cone.height(lat, lon)), r + 0.5);
}

// Waits about ten seconds at most for the condition, so that a thread that
// never gets there fails the test instead of hanging it.
bool eventually(std::function<bool()> const& cond) {
    for (int i = 0; i < 100000; ++i) {
        if (cond()) return true;
        KbxThread::usleep(100);
    }
    return cond();
}

// A searcher beside the frame asks for ground finer than the tile holds,
// the tile's level 0 loaded. The test stands in for the frame; holding the
// tile's data lock stops the searcher in the middle of its read.
class BesideLoad : public TzxTerrainTest {
protected:
    void SetUp() override {
        TzxTerrainTest::SetUp();
        set_ = std::make_unique<FileSet>(cone_, params(8000.0, 3, 4));
        ASSERT_TRUE(set_->ok);
        t_ = open(*set_);
        tile_ = t_->prefetchTile(lat_, lon_, 1e9, 0);
        ASSERT_NE(tile_, nullptr);
        ASSERT_EQ(tile_->loaded_level_, 0);
        ASSERT_GE(tile_->level_errors_.size(), 2u);
        ASSERT_TRUE(t_->reader_thread_);
        // Once under way the reader's thread waits for its lock only
        // behind others: a waiter counted is the searcher.
        ASSERT_TRUE(eventually([&] { return t_->reader_thread_->isRunning(); }));
    }
    void TearDown() override {
        // A test that stopped half-way lets the searcher end.
        if (holding_tile_) tile_->mutex_.unlock();
        if (searcher_.joinable()) searcher_.join();
        // The record's tile first, then the terrain, before the totals are reset.
        fine_.releaseTile();
        t_ = nullptr;
        TzxTerrainTest::TearDown();
    }
    void startSearch(float resolution) {
        fine_.resolution_ = resolution;
        searcher_ = std::thread([this] {
            elevation_ = t_->calcElevationBeside(lat_, lon_, fine_, mutex_, [this](bool loaded) {
                loaded_ = loaded;
                // Not recursive: held by this thread, it refuses.
                under_mutex_ = !mutex_.tryLock();
                if (!under_mutex_) mutex_.unlock();
            });
        });
    }
    // The searcher started and stopped inside its read: first made to wait
    // for the reader's thread, then for the tile's data lock. free: the
    // frame could take the mutex while the searcher waited for the reader.
    bool stopInRead(float resolution, bool& free) {
        t_->reader_thread_->lock();
        startSearch(resolution);
        bool const waits = eventually([&] { return t_->reader_thread_->waiting() > 0; });
        free = mutex_.tryLock();
        if (free) mutex_.unlock();
        tile_->mutex_.lock();
        holding_tile_ = true;
        t_->reader_thread_->unlock();
        return waits && eventually([&] { return tile_->mutex_.waiting() > 0; });
    }
    // The answer of a plain guaranteed query on a terrain of its own.
    double plainAnswer(float resolution, int& level) {
        KbxRef<TzxTerrain> other = open(*set_);
        TzxTinTile* tile = other->prefetchTile(lat_, lon_, 1e9, 0);
        TzxSearchTriangle tri(resolution);
        double const h = other->calcElevationGuaranteed(lat_, lon_, tri);
        level = tile ? tile->loaded_level_ : -2;
        return h;
    }

    TzxConeField const cone_{lat_c, lon_c, 300.0, 500.0, 3000.0};
    double const lat_ = lat_c + 0.004, lon_ = lon_c + 0.003;
    std::unique_ptr<FileSet> set_;
    KbxRef<TzxTerrain> t_;
    TzxTinTile* tile_ = nullptr;
    KbxMutex mutex_{KbxMutex::NORMAL};
    TzxSearchTriangle fine_{0.0f};
    std::thread searcher_;
    double elevation_ = 0.0;
    bool loaded_ = false;
    bool under_mutex_ = false;
    bool holding_tile_ = false;
};

TEST_F(BesideLoad, TheFrameTakesTheMutexWhileTheSearcherWaitsForTheReaderAndReads) {
    float const r = tile_->level_errors_[1];
    std::int64_t const bytes = TzxTerrain::memsize_;
    int const tile_bytes = tile_->mem_size_;
    bool free = false;
    ASSERT_TRUE(stopInRead(r, free));
    EXPECT_TRUE(free);
    ASSERT_TRUE(mutex_.tryLock());
    // The frame meanwhile sees the tile as it was, busy loading.
    EXPECT_EQ(tile_->loaded_level_, 0);
    EXPECT_EQ(tile_->load_state_, 1);
    EXPECT_FALSE(tile_->isDeleteable());
    mutex_.unlock();
    tile_->mutex_.unlock();
    holding_tile_ = false;
    searcher_.join();

    EXPECT_TRUE(under_mutex_);
    EXPECT_TRUE(loaded_);
    EXPECT_EQ(tile_->load_state_, 2);
    EXPECT_GT(tile_->loaded_level_, 0);
    // Every byte the tile grew by counted once.
    EXPECT_EQ(TzxTerrain::memsize_ - bytes, tile_->mem_size_ - tile_bytes);
    int level = -1;
    double const plain = plainAnswer(r, level);
    EXPECT_EQ(elevation_, plain);
    EXPECT_EQ(tile_->loaded_level_, level);
    EXPECT_LE(fine_.tile_error_, r);
    EXPECT_LE(std::fabs(elevation_ - cone_.height(lat_, lon_)), r + 0.5);
}

TEST_F(BesideLoad, AFrameLoadingTheTileMeanwhileTakesTheReadOverFirst) {
    float const r = tile_->level_errors_[1];
    std::int64_t const bytes = TzxTerrain::memsize_;
    int const tile_bytes = tile_->mem_size_;
    bool free = false;
    ASSERT_TRUE(stopInRead(r, free));
    // The frame loads every level of the tile under the mutex: it waits for
    // the reader's thread, which the searcher holds while it reads.
    std::thread frame([&] {
        std::lock_guard<KbxMutex> lock(mutex_);
        t_->prefetchTile(tile_);
    });
    EXPECT_TRUE(eventually([&] { return t_->reader_thread_->waiting() > 0; }));
    tile_->mutex_.unlock();
    holding_tile_ = false;
    frame.join();
    searcher_.join();

    EXPECT_TRUE(TzxTerrain::isComplete(tile_));
    EXPECT_FALSE(tile_->outside_read_.pending);
    EXPECT_EQ(TzxTerrain::memsize_ - bytes, tile_->mem_size_ - tile_bytes);
    EXPECT_LE(fine_.tile_error_, r);
    EXPECT_LE(std::fabs(elevation_ - cone_.height(lat_, lon_)), r + 0.5);
}

TEST_F(BesideLoad, AnswersWithoutReadingWhenTheTileIsFineEnough) {
    std::int64_t const bytes = TzxTerrain::memsize_;
    startSearch(tile_->level_errors_[0] + 1.0f);
    searcher_.join();
    EXPECT_TRUE(under_mutex_);
    EXPECT_FALSE(loaded_);
    EXPECT_EQ(tile_->loaded_level_, 0);
    EXPECT_EQ(TzxTerrain::memsize_, bytes);
    EXPECT_LE(std::fabs(elevation_ - cone_.height(lat_, lon_)), tile_->level_errors_[0] + 0.5);
}

TEST_F(TzxTerrainTest, NearestLevelForATolerance) {
    std::vector<float> const e = {40.0f, 20.0f, 10.0f, 5.0f};
    struct {
        double t;
        int level;
    } const cases[] = {{50.0, 0}, {40.0, 0}, {30.0, 0}, {29.0, 1}, {20.0, 1}, {15.0, 1},
                       {14.9, 2}, {6.0, 3},  {5.0, 3},  {0.0, 3},  {-1.0, 3}};
    for (auto const& c : cases) EXPECT_EQ(TzxTerrain::nearestLevel(e, c.t), c.level) << c.t;
}

TEST_F(TzxTerrainTest, PrefetchFormsLoadWhatTheySay) {
    FileSet set(TzxRidgeField(lat_c, lon_c, 400.0, 600.0, 2500.0), params(8000.0, 3, 4));
    ASSERT_TRUE(set.ok);
    KbxRef<TzxTerrain> t = open(set);
    auto cellLat = [&](int r) { return t->lat_min_ + (r + 0.5) * t->dlat_; };
    auto cellLon = [&](int c) { return t->lon_min_ + (c + 0.5) * t->dlon_; };

    // One cell, all levels; nothing around it.
    std::int64_t const before = TzxTerrain::memsize_;
    TzxTinTile* a = t->prefetchTile(cellLat(1), cellLon(1), 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, t->tinTile(1, 1));
    EXPECT_EQ(a->loaded_level_, 3);
    EXPECT_EQ(a->load_state_, 2);
    EXPECT_EQ(liveTinTiles(*t), 1);
    EXPECT_GT(TzxTerrain::memsize_, before);

    // A square to a tolerance coarser than every level: level 0 each.
    TzxTinTile* b = t->prefetchTile(cellLat(2), cellLon(2), 1e6, 1);
    EXPECT_EQ(b, t->tinTile(2, 2));
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 3; ++c) {
            TzxTinTile* x = t->tinTile(r, c);
            ASSERT_NE(x, nullptr) << r << ", " << c;
            EXPECT_EQ(x->loaded_level_, r == 1 && c == 1 ? 3 : 0) << r << ", " << c;
            EXPECT_EQ(x->load_state_, 2);
        }

    // The tolerance form picks the nearest level, ties coarser.
    TzxTinTile* x = t->tinTile(3, 3);
    std::vector<float> const e = x->level_errors_;
    ASSERT_EQ(e.size(), 4u);
    ASSERT_GT(e[0], e[1]);
    t->prefetchTile(x, (e[0] + e[1]) / 2);
    EXPECT_EQ(x->loaded_level_, 0);
    t->prefetchTile(x, (e[0] + e[1]) / 2 - 0.01);
    EXPECT_EQ(x->loaded_level_, 1);

    // A queued request for a finer level than asked wins, and is gone after.
    TzxTinTile* y = t->tinTile(2, 3);
    t->data_reader_->lockReaderThread();
    y->load_state_ = 1;
    t->reader_->addRequest(y, 3);
    t->prefetchTile(y, y->level_errors_[0] + 1.0);
    t->data_reader_->unlockReaderThread();
    EXPECT_EQ(y->loaded_level_, 3);
    EXPECT_EQ(y->load_state_, 2);
    EXPECT_EQ(t->getInputQueueSize(), 0);

    // From a point inside the tile the camera form wants the finest level.
    View const v(lat_c, lon_c, 1000.0, lat_c + 0.01, lon_c, 0.0);
    TzxTinTile* z = t->tinTile(2, 1);
    t->prefetchTile(z, midLat(z), midLon(z), v.camera);
    EXPECT_EQ(z->loaded_level_, 3);
    // Far away the same camera is content with level 0.
    TzxTinTile* w = t->tinTile(3, 1);
    t->prefetchTile(w, midLat(w) - 5.0, midLon(w), v.camera);
    EXPECT_EQ(w->loaded_level_, 0);
}

// The three tiles of the row just south of the middle, west to east.
std::vector<TzxTinTile*> southRow(TzxTerrain& t) {
    std::vector<TzxTinTile*> tiles;
    for (int c = 0; c < 3; ++c)
        tiles.push_back(static_cast<TzxTinTile*>(t.root_tile_->findTile(lat_c - 0.01, t.lon_min_ + (c + 0.5) * t.dlon_)));
    return tiles;
}

// Finished requests until n are waiting in the reader's output.
bool waitForFinished(TzxTerrain& t, int n) {
    for (int i = 0; i < 20000; ++i) {
        if (t.getOutputQueueSize() >= n) return true;
        KbxThread::usleep(250);
    }
    return false;
}

TEST_F(TzxTerrainTest, OneFinishedRequestIsTakenOverPerCall) {
    FileSet set(TzxConeField(lat_c, lon_c, 300.0, 500.0, 3000.0), params(8000.0, 3, 2));
    ASSERT_TRUE(set.ok);
    KbxRef<TzxTerrain> t = open(set);
    // The root texture was never asked for: no .tex with textures off.
    std::vector<TzxTinTile*> const tiles = southRow(*t);
    for (TzxTinTile* x : tiles) ASSERT_EQ(x->load_state_, 1);
    ASSERT_TRUE(readertest::handOver(*t->data_reader_, 1, TzxTerrain::cam_pos_));
    ASSERT_TRUE(waitForFinished(*t, 3));
    EXPECT_TRUE(t->processFinishedData());
    EXPECT_EQ(t->getOutputQueueSize(), 2);
    int idle = 0;
    for (TzxTinTile* x : tiles) idle += x->load_state_ == 2;
    EXPECT_EQ(idle, 1);
    EXPECT_TRUE(t->processFinishedData());
    EXPECT_TRUE(t->processFinishedData());
    EXPECT_FALSE(t->processFinishedData());
    for (TzxTinTile* x : tiles) {
        EXPECT_EQ(x->load_state_, 2);
        EXPECT_EQ(x->levels_.size(), 2u);
    }
}

TEST_F(TzxTerrainTest, AFrameTakesOverFinishedRequestsWhileItsBudgetLasts) {
    FileSet set(TzxConeField(lat_c, lon_c, 300.0, 500.0, 3000.0), params(8000.0, 3, 2));
    ASSERT_TRUE(set.ok);
    KbxRef<TzxTerrain> t = open(set);
    std::vector<TzxTinTile*> const tiles = southRow(*t);
    ASSERT_TRUE(readertest::handOver(*t->data_reader_, 1, TzxTerrain::cam_pos_));
    ASSERT_TRUE(waitForFinished(*t, 3));
    // No budget: the first only; a budget no test machine spends: the rest.
    EXPECT_EQ(t->processFinishedData(0.0), 1);
    EXPECT_EQ(t->getOutputQueueSize(), 2);
    EXPECT_EQ(t->processFinishedData(3600.0), 2);
    for (TzxTinTile* x : tiles) EXPECT_EQ(x->load_state_, 2);
    EXPECT_EQ(t->processFinishedData(3600.0), 0);
}

TEST_F(TzxTerrainTest, TextureRequestsFinishedWithTexturesOffLeaveTheTileFree) {
    TzxBuildParams p = params(8000.0, 2, 2);
    p.tex_size = 16;
    FileSet set(TzxConeField(lat_c, lon_c, 300.0, 500.0, 3000.0), p);
    ASSERT_TRUE(set.ok);
    KbxRef<TzxTerrain> t = open(set);
    TzxTexture* tex = t->root_tile_->texture_.get();
    ASSERT_EQ(tex->state_, TzxTexture::REQUESTED);
    Tzx::use_textures = false;
    ASSERT_TRUE(readertest::handOver(*t->data_reader_, 1, TzxTerrain::cam_pos_));
    ASSERT_TRUE(waitForFinished(*t, 1));
    EXPECT_TRUE(t->processFinishedData());
    EXPECT_EQ(tex->state_, TzxTexture::NOT_LOADED);
    EXPECT_FALSE(tex->texture_);
}

TEST_F(TzxTerrainTest, CacheCleanupWaitsForItsTimeAndTheBudget) {
    FileSet set(TzxConeField(lat_c, lon_c, 300.0, 500.0, 3000.0), params(8000.0, 3, 2));
    ASSERT_TRUE(set.ok);
    KbxRef<TzxTerrain> t = open(set);
    ASSERT_NE(t->prefetchTile(lat_c, lon_c, 2), nullptr);
    ASSERT_EQ(liveTinTiles(*t), 16);
    // Every tile last used long ago.
    std::function<void(TzxTile*)> age = [&](TzxTile* tile) {
        tile->access_time_ -= 1000;
        if (auto* q = dynamic_cast<TzxQuadTile*>(tile))
            for (auto& c : q->children_)
                if (c) age(c.get());
    };
    age(t->root_tile_.get());
    auto pastTimer = [&] { t->cleanup_time_ = KbxTime(KbxTime::localTime() - 21000); };

    // Not yet 20 s since the start.
    TzxTerrain::max_memsize_ = 1;
    t->cacheCleanup();
    EXPECT_EQ(liveTinTiles(*t), 16);
    // Exactly half the budget is not above it.
    pastTimer();
    TzxTerrain::max_memsize_ = 2 * TzxTerrain::memsize_;
    t->cacheCleanup();
    EXPECT_EQ(liveTinTiles(*t), 16);
    // One byte more and the old tiles go.
    TzxTerrain::max_memsize_ = 2 * TzxTerrain::memsize_ - 2;
    t->cacheCleanup();
    EXPECT_EQ(liveTinTiles(*t), 0);
    EXPECT_LT(t->cleanup_time_.elapsed(), 20000);
    // The ground is still there, from the grid.
    EXPECT_NE(t->calcElevation(lat_c, lon_c, 0.0), TzxGroundQuery::no_data);
}

// Tiles unused for more than 300 s are freed while the cache holds more than
// half its budget; for more than 150 s once it holds more than all of it.
// Tiles at each age and a second either side; a run that sees the clock
// tick is repeated, so that the ages hold to the second.
TEST_F(TzxTerrainTest, CacheFreesTilesUnusedForLongerTheFullerItIs) {
    FileSet set(TzxConeField(lat_c, lon_c, 300.0, 500.0, 3000.0), params(8000.0, 3, 2));
    ASSERT_TRUE(set.ok);
    using Kept = std::vector<bool>;
    struct Run {
        bool ticked = false;
        Kept within, over;  // rows 0 and 1 after each cleanup
    };
    auto run = [&] {
        Run r;
        KbxRef<TzxTerrain> t = open(set);
        EXPECT_NE(t->prefetchTile(lat_c, lon_c, 2), nullptr);
        EXPECT_EQ(liveTinTiles(*t), 16);
        std::uint32_t const now = Tzx::now();
        // Every tile just used, but for three cells of each of the first two rows.
        std::function<void(TzxTile*)> fresh = [&](TzxTile* tile) {
            tile->access_time_ = now;
            if (auto* q = dynamic_cast<TzxQuadTile*>(tile))
                for (auto& c : q->children_)
                    if (c) fresh(c.get());
        };
        fresh(t->root_tile_.get());
        int const unused_for[2][3] = {{149, 150, 151}, {299, 300, 301}};
        for (int row = 0; row < 2; ++row)
            for (int c = 0; c < 3; ++c) t->tinTile(row, c)->access_time_ = now - unused_for[row][c];
        auto cleanup = [&](std::int64_t budget) {
            TzxTerrain::max_memsize_ = budget;
            t->cleanup_time_ = KbxTime(KbxTime::localTime() - 21000);
            t->cacheCleanup();
            Kept kept;
            for (int row = 0; row < 2; ++row)
                for (int c = 0; c < 3; ++c) kept.push_back(t->tinTile(row, c) != nullptr);
            return kept;
        };
        // Over half the budget, not over all of it (all of it is not over).
        r.within = cleanup(TzxTerrain::memsize_);
        // Over the budget by a byte.
        r.over = cleanup(TzxTerrain::memsize_ - 1);
        r.ticked = Tzx::now() != now;
        return r;
    };
    Run r = run();
    for (int i = 0; i < 5 && r.ticked; ++i) r = run();
    ASSERT_FALSE(r.ticked);
    EXPECT_EQ(r.within, (Kept{true, true, true, true, true, false}));
    EXPECT_EQ(r.over, (Kept{true, true, false, false, false, false}));
}

}  // namespace

namespace {

// A small model file under the set's models directory.
void writeModel(FileSet const& set, std::string const& name, NyxScene* scene) {
    std::filesystem::create_directories(set.dir + "/models");
    KbxRef<NyxGroup> g(new NyxGroup(scene));
    g->addChild(new NyxGroup(scene));
    ASSERT_TRUE(NyxNativeIO().save(g.get(), (set.dir + "/models/" + name).c_str(), nullptr));
}

TEST_F(TzxTerrainTest, TileModelsArePlacedOnTheGroundAndCachedById) {
    TzxPlaneField const plane(lat_c, lon_c, 250.0, 0.02, 0.0);
    FileSet set(plane, params(8000.0, 3, 3));
    ASSERT_TRUE(set.ok);
    KbxRef<TzxTerrain> t = open(set);
    ASSERT_NE(t->prefetchTile(lat_c, lon_c, 2), nullptr);
    double const lat = lat_c + 0.005, lon = lon_c - 0.004;

    // Not there: nothing cached, so a later request loads it.
    EXPECT_FALSE(t->getTileModel(1, "hangar.nyx", lat, lon, 0.0, 0, 0, 0, false, Tzx::COOSYS_EARTH));
    EXPECT_TRUE(t->tile_models_.empty());
    writeModel(set, "hangar.nyx", &scene_);

    testing::internal::CaptureStderr();
    KbxRef<TzxTileModel> m = t->getTileModel(1, "hangar.nyx", lat, lon, 10.0, 0, 0, 0, true, Tzx::COOSYS_EARTH);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Creating default tile model factory"), std::string::npos);
    ASSERT_TRUE(m);
    AmxPoint3d const want = TzxTools::geoToXYZ(lat, lon, 10.0 + plane.height(lat, lon));
    EXPECT_LT((m->position_ - want).length(), 0.6);  // heights in whole metres
    // Unturned, as loaded; the file's tree is shared by its models, each
    // under a transform of its own.
    auto* own = dynamic_cast<NyxTransform*>(m->node_.get());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->getTransMatrix().flags_, AmxTransform3f::IDENTITY);
    ASSERT_EQ(own->getChildren().size(), 1u);
    NyxNode* const tree = own->getChildren()[0].get();
    // The same id is the same model, wherever it is asked for next.
    EXPECT_EQ(t->getTileModel(1, "other.nyx", lat + 0.01, lon, 0, 0, 0, 0, false, Tzx::COOSYS_EARTH).get(), m.get());

    // Turned 90 degrees about z in earth axes: x goes to y.
    KbxRef<TzxTileModel> turned = t->getTileModel(2, "hangar.nyx", lat, lon, 0, 0, 0, 90.0, false, Tzx::COOSYS_EARTH);
    ASSERT_TRUE(turned);
    auto* tr = dynamic_cast<NyxTransform*>(turned->node_.get());
    ASSERT_NE(tr, nullptr);
    ASSERT_EQ(tr->getChildren().size(), 1u);
    EXPECT_EQ(tr->getChildren()[0].get(), tree);
    float const* r = tr->getTransMatrix().m_;
    EXPECT_NEAR(r[0], 0.0f, 1e-6f);  // (row 0, column 0)
    EXPECT_NEAR(r[1], 1.0f, 1e-6f);  // (row 1, column 0)
    EXPECT_NEAR(r[4], -1.0f, 1e-6f);  // (row 0, column 1)
    EXPECT_EQ(r[12], 0.0f);

    // In the surface frame unturned: the model's axes are north, east, down.
    KbxRef<TzxTileModel> local = t->getTileModel(3, "hangar.nyx", lat, lon, 0, 0, 0, 0, false, Tzx::COOSYS_SURFACE);
    ASSERT_TRUE(local);
    auto* lt = dynamic_cast<NyxTransform*>(local->node_.get());
    ASSERT_NE(lt, nullptr);
    AmxTransform3f e2l;
    TzxTools::calcEarthToLocal(lat, lon, e2l);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            EXPECT_NEAR(lt->getTransMatrix().m_[col * 4 + row], e2l.m_[row * 4 + col], 1e-6f) << row << col;
}

// One triangle in a mesh: a model that can be merged.
void writeMesh(FileSet const& set, std::string const& name, NyxScene* scene) {
    std::filesystem::create_directories(set.dir + "/models");
    KbxRef<NyxGroup> g(new NyxGroup(scene));
    KbxRef<NyxVertexArrayGroup> mesh(new NyxVertexArrayGroup(scene));
    KbxRef<NyxVertexArray3f> v(new NyxVertexArray3f);
    for (AmxPoint3d const& p : {AmxPoint3d(0, 0, 0), AmxPoint3d(4, 0, 0), AmxPoint3d(0, 4, 0)}) v->addPoint3d(p);
    mesh->vertex_array_ = v;
    KbxRef<NyxIndexRender> part(new NyxIndexRender(scene));
    KbxRef<NyxIndexArray32> triangle(new NyxIndexArray32(GL_TRIANGLES));
    for (std::uint32_t i : {0u, 1u, 2u}) triangle->append(i);
    part->addIndexArray(triangle.get());
    mesh->addChild(part.get());
    g->addChild(mesh.get());
    ASSERT_TRUE(NyxNativeIO().save(g.get(), (set.dir + "/models/" + name).c_str(), nullptr));
}

// A model that changes from frame to frame: never merged.
struct MovingModel : TzxTileModel {
    using TzxTileModel::TzxTileModel;
    bool isStatic() const override { return false; }
};

// Notes the thread each model is made on; "moving" files make moving models.
struct ThreadFactory : TzxTileModelFactory {
    TzxTileModel* createTileModel(AmxPoint3d const& position, NyxNode* node) override {
        threads.push_back(std::this_thread::get_id());
        NyxNode const* tree = node;
        if (auto const* t = dynamic_cast<NyxTransform const*>(node)) tree = t->getChildren()[0].get();
        if (tree->name_ == "moving") return new MovingModel(position, node);
        return TzxTileModelFactory::createTileModel(position, node);
    }
    std::vector<std::thread::id> threads;
};

// A 3 x 3 plane terrain with "mast.nyx" beside it, its tile models made
// through a factory that notes their threads.
class TileModels : public TzxTerrainTest {
protected:
    void SetUp() override {
        TzxTerrainTest::SetUp();
        set_ = std::make_unique<FileSet>(plane_, params(8000.0, 3, 3));
        ASSERT_TRUE(set_->ok);
        writeModel(*set_, "mast.nyx", &scene_);
        t_ = open(*set_);
        t_->tile_model_factory_ = factory_.get();
    }
    void TearDown() override {
        t_ = nullptr;
        TzxTerrainTest::TearDown();
    }

    TzxPlaneField const plane_{lat_c, lon_c, 250.0, 0.02, 0.01};
    std::unique_ptr<FileSet> set_;
    KbxRef<TzxTerrain> t_;
    KbxRef<ThreadFactory> factory_ = new ThreadFactory;
};

TEST_F(TileModels, ListedModelsArePlacedOnTheMainThreadWhenTheirTileIsTakenOver) {
    auto cellLat = [&](int r) { return t_->lat_min_ + (r + 0.5) * t_->dlat_; };
    auto cellLon = [&](int c) { return t_->lon_min_ + (c + 0.5) * t_->dlon_; };
    auto list = [&](int r, int c, int id) {
        std::FILE* f = std::fopen(tzxTileModelListPath(set_->dir, r, c).c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fprintf(f, "model {\n  id = %d\n  file = mast.nyx\n  lat = %.9f\n  lon = %.9f\n  alt = 5\n  rel_gnd = true\n}\n",
                     id, cellLat(r) + 0.1 * t_->dlat_, cellLon(c));
        std::fclose(f);
    };
    list(1, 2, 7);
    list(1, 1, 8);

    // Read by the reader thread with the first level, placed when the frame takes the tile over.
    auto* tile = static_cast<TzxTinTile*>(t_->root_tile_->findTile(cellLat(1), cellLon(2)));
    for (int level : {-1, 0}) {
        if (level >= 0) {
            tile->load_state_ = 1;
            t_->reader_->addRequest(tile, level);
        }
        t_->data_reader_->syncInputQueues(level + 2, TzxTerrain::cam_pos_);
        for (int i = 0; i < 20000 && !t_->processFinishedData(); ++i) KbxThread::usleep(250);
    }
    ASSERT_EQ(tile->loaded_level_, 0);
    ASSERT_EQ(tile->tile_models_.size(), 1u);
    EXPECT_TRUE(tile->model_entries_.empty());
    double const lat = cellLat(1) + 0.1 * t_->dlat_, lon = cellLon(2);
    EXPECT_LT((tile->tile_models_[0]->position_ - TzxTools::geoToXYZ(lat, lon, 5.0 + plane_.height(lat, lon))).length(), 0.6);

    // A synchronous load places them on the calling thread too.
    TzxTinTile* other = t_->prefetchTile(cellLat(1), cellLon(1), 0);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(other->tile_models_.size(), 1u);
    EXPECT_NE(other->tile_models_[0].get(), tile->tile_models_[0].get());
    ASSERT_EQ(factory_->threads.size(), 2u);
    for (std::thread::id id : factory_->threads) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST_F(TileModels, ModelsOfATileLoadedBesideTheFrameArePlacedByTheFrame) {
    double const lat = t_->lat_min_ + 1.6 * t_->dlat_, lon = t_->lon_min_ + 2.5 * t_->dlon_;
    {
        std::FILE* f = std::fopen(tzxTileModelListPath(set_->dir, 1, 2).c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fprintf(f, "model {\n  id = 3\n  file = mast.nyx\n  lat = %.9f\n  lon = %.9f\n  alt = 5\n"
                        "  rel_gnd = true\n}\n", lat, lon);
        std::fclose(f);
    }
    auto* tile = static_cast<TzxTinTile*>(t_->root_tile_->findTile(lat, lon));

    KbxMutex mutex(KbxMutex::NORMAL);
    TzxSearchTriangle fine(0.0f);
    double h = TzxGroundQuery::no_data;
    std::thread searcher([&] { h = t_->calcElevationBeside(lat, lon, fine, mutex, [](bool) {}); });
    searcher.join();
    ASSERT_NE(h, TzxGroundQuery::no_data);
    ASSERT_TRUE(TzxTerrain::isComplete(tile));
    // Loading a model's file under the mutex would hold the frame up.
    EXPECT_TRUE(factory_->threads.empty());
    EXPECT_TRUE(tile->tile_models_.empty());

    {
        std::lock_guard<KbxMutex> lock(mutex);
        t_->processFinishedData();
    }
    ASSERT_EQ(tile->tile_models_.size(), 1u);
    EXPECT_TRUE(tile->model_entries_.empty());
    AmxPoint3d const want = TzxTools::geoToXYZ(lat, lon, 5.0 + plane_.height(lat, lon));
    EXPECT_LT((tile->tile_models_[0]->position_ - want).length(), 0.6);
    ASSERT_EQ(factory_->threads.size(), 1u);
    EXPECT_EQ(factory_->threads[0], std::this_thread::get_id());
    // Placed once: the next frame has nothing left to place.
    t_->processFinishedData();
    EXPECT_EQ(factory_->threads.size(), 1u);
}

TEST_F(TileModels, StaticModelsOfACellAreMergedAndDrawnFromTheirFirstCell) {
    writeMesh(*set_, "house.nyx", &scene_);
    writeMesh(*set_, "barn.nyx", &scene_);
    auto cellLat = [&](int r) { return t_->lat_min_ + (r + 0.5) * t_->dlat_; };
    auto cellLon = [&](int c) { return t_->lon_min_ + (c + 0.5) * t_->dlon_; };
    auto list = [&](int r, int c, std::vector<std::pair<int, char const*>> const& models) {
        std::FILE* f = std::fopen(tzxTileModelListPath(set_->dir, r, c).c_str(), "w");
        ASSERT_NE(f, nullptr);
        for (auto const& [id, file] : models)
            std::fprintf(f, "model {\n  id = %d\n  file = %s\n  lat = %.9f\n  lon = %.9f\n  rz = %d\n}\n", id, file,
                         cellLat(r) + 0.01 * id * t_->dlat_, cellLon(c), 10 * id);
        std::fclose(f);
    };
    // mast.nyx holds no triangle; the moving model changes between frames.
    {
        KbxRef<NyxGroup> g(new NyxGroup(&scene_));
        g->name_ = "moving";
        std::filesystem::create_directories(set_->dir + "/models");
        ASSERT_TRUE(NyxNativeIO().save(g.get(), (set_->dir + "/models/sock.nyx").c_str(), nullptr));
    }
    list(1, 1, {{1, "house.nyx"}, {2, "house.nyx"}, {3, "barn.nyx"}, {4, "sock.nyx"}});
    list(1, 2, {{2, "house.nyx"}, {5, "house.nyx"}});

    TzxTinTile* tile = t_->prefetchTile(cellLat(1), cellLon(1), 0);
    ASSERT_NE(tile, nullptr);
    ASSERT_EQ(tile->merged_models_.size(), 3u);
    for (auto const& m : tile->merged_models_) EXPECT_TRUE(m->merged_);
    // The merged models as one, then the one that moves.
    ASSERT_EQ(tile->tile_models_.size(), 2u);
    EXPECT_FALSE(tile->tile_models_[0]->merged_);
    std::vector<KbxRef<NyxNode>> parts;
    ASSERT_TRUE(tile->tile_models_[0]->node_);
    tile->tile_models_[0]->node_->findType(NyxIndexRender::Type(), parts);
    int triangles = 0;
    for (auto const& p : parts)
        for (auto const& a : static_cast<NyxIndexRender&>(*p).getIndexArrays()) triangles += a->getSize() / 3;
    EXPECT_EQ(triangles, 3);  // one a model
    EXPECT_NE(dynamic_cast<MovingModel*>(tile->tile_models_[1].get()), nullptr);
    // One tree per file, each model under its own transform.
    auto tree = [](TzxTileModel const& m) { return static_cast<NyxGroup&>(*m.node_).getChildren()[0].get(); };
    EXPECT_EQ(tree(*tile->merged_models_[0]), tree(*tile->merged_models_[1]));
    EXPECT_NE(tree(*tile->merged_models_[0]), tree(*tile->merged_models_[2]));

    // Model 2 is merged in the first cell: the second draws it by itself
    // where the first is not drawn, and merges nothing else with one model left.
    TzxTinTile* other = t_->prefetchTile(cellLat(1), cellLon(2), 0);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(other->tile_models_.size(), 2u);
    EXPECT_EQ(other->tile_models_[0].get(), tile->merged_models_[1].get());
    EXPECT_FALSE(other->tile_models_[1]->merged_);
    EXPECT_TRUE(other->merged_models_.empty());
}

TEST_F(TileModels, WithoutMergingEveryModelDrawsByItself) {
    writeMesh(*set_, "house.nyx", &scene_);
    double const lat = t_->lat_min_ + 1.5 * t_->dlat_, lon = t_->lon_min_ + 1.5 * t_->dlon_;
    std::FILE* f = std::fopen(tzxTileModelListPath(set_->dir, 1, 1).c_str(), "w");
    ASSERT_NE(f, nullptr);
    for (int id : {1, 2}) std::fprintf(f, "model {\n  id = %d\n  file = house.nyx\n  lat = %.9f\n  lon = %.9f\n}\n", id, lat, lon);
    std::fclose(f);
    Tzx::merge_tile_models = false;
    TzxTinTile* tile = t_->prefetchTile(lat, lon, 0);
    Tzx::merge_tile_models = true;
    ASSERT_NE(tile, nullptr);
    ASSERT_EQ(tile->tile_models_.size(), 2u);
    EXPECT_TRUE(tile->merged_models_.empty());
    // Each read its own tree, as loaded.
    EXPECT_NE(tile->tile_models_[0]->node_.get(), tile->tile_models_[1]->node_.get());
    EXPECT_EQ(dynamic_cast<NyxTransform*>(tile->tile_models_[1]->node_.get()), nullptr);
}

}  // namespace
