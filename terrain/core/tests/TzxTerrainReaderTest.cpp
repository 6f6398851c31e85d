// The terrain's background reader: tile and texture requests carried out
// through it (on its thread, or pass by pass on the test's thread), their
// distances, taking requests back, and a terrain that goes away while its
// reader is busy.

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HandOver.h"
#include "KbxThread.h"
#include "TileScenery.h"
#include "TzxDataReaderThread.h"
#include "requests/TzxTerrainReader.h"
#include "requests/TzxTexDataRequest.h"
#include "requests/TzxTileDataRequest.h"

using namespace tiletest;

namespace {

// Drives terrain readers from both ends and checks what reaches the tiles. cell() makes a tile,
// which queues its head request to whatever reader the terrain points at. A request then passes
// through syncInputQueues() into the reader's queue, is read by the thread or by processQueues(),
// and comes out of getFinishedData(). Reading leaves the tile's levels to apply(), which also adds
// to the static TzxTerrain::memsize_. That total and Tzx::data_reader_sleep outlive a test, so the
// fixture resets them.
AmxPoint3d above(double lat, double lon, double alt) { return TzxTools::geoToXYZ(lat, lon, alt); }

// The TIN tile of a cell, made (and its head requested) on the way.
TzxTinTile* cell(Scenery& s, int row, int col) {
    // The half cell added aims at the middle of the cell: row 0 gives lat_min_ + 0.5 * dlat_,
    // where rounding cannot slip into a neighbour.
    TzxTerrain const& t = s.terrain_;
    return static_cast<TzxTinTile*>(
        s.root()->findTile(t.lat_min_ + (row + 0.5) * t.dlat_, t.lon_min_ + (col + 0.5) * t.dlon_));
}

// What the terrain's frame does with finished tile requests, until n came back.
std::vector<KbxRef<TzxDataRequest>> takeBack(TzxTerrain& t, int n) {
    std::vector<KbxRef<TzxDataRequest>> back;
    // 40000 rounds of at least 250 microseconds bound the wait to about ten seconds or somewhat
    // more. On a timeout the list is simply shorter than n, so callers must check its size.
    for (int i = 0; i < 40000 && int(back.size()) < n; ++i) {
        t.data_reader_->syncInputQueues(i, TzxTerrain::cam_pos_);
        // Drains whatever has finished, so the result can hold more than n requests.
        while (KbxRef<TzxDataRequest> r = t.data_reader_->getFinishedData()) {
            if (r->type_ == TzxDataRequest::TILE) {
                auto* tr = static_cast<TzxTileDataRequest*>(r.get());
                tr->apply();
                // 1 marks a tile with a request under way and 2 one that is idle again. apply() is
                // followed by this step here because the test stands in for the terrain's frame.
                tr->tile_->load_state_ = 2;
            }
            back.push_back(r);
        }
        if (int(back.size()) < n) KbxThread::usleep(250);
    }
    return back;
}

// A terrain reader without a thread: the test runs its passes. With
// as_tiles_reader the tiles queue their requests to it while it lives.
struct PassReader {
    PassReader(Scenery& s, bool as_tiles_reader) : s_(s), reader_(new TzxTerrainReader(&s.terrain_)) {
        // A constructor cannot return the outcome, so it is kept for the test to assert before it
        // relies on tile reads.
        opened_ = reader_->openTinFile(s.base());
        // From here on cell() queues head requests to this reader as well, and they count among
        // the requests its passes must serve. Otherwise they go to the scenery's own reader.
        if (as_tiles_reader) s.terrain_.reader_ = reader_.get();
    }
    ~PassReader() {
        // The tiles are pointed back at the scenery's reader before this one closes, so that none
        // can queue to a reader that is going away.
        s_.terrain_.reader_ = &s_.reader_;
        reader_->close();
    }
    TzxTerrainReader* operator->() const { return reader_.get(); }

    // Held by reference and used in the destructor: the Scenery must be declared before the
    // PassReader so that it is destroyed after it.
    Scenery& s_;
    KbxRef<TzxTerrainReader> reader_;
    bool opened_ = false;
};

class TzxTerrainReaderTest : public ::testing::Test {
protected:
    void SetUp() override { Tzx::data_reader_sleep = 100; }
    void TearDown() override {
        Tzx::data_reader_sleep = 2000;
        TzxTerrain::memsize_ = 0;
    }
};

TEST_F(TzxTerrainReaderTest, TilesLoadOnTheReaderThreadUpToTheirLastLevel) {
    Scenery s;
    ASSERT_TRUE(s.open(TzxConeField(lat_c, lon_c, 300.0, 900.0, 3000.0), params(8000.0, 2, 3)));
    ASSERT_TRUE(s.terrain_.startReader(s.base()));
    // The cast converts to the base class first, so that the same object is compared through the
    // same pointer type.
    EXPECT_EQ(s.terrain_.reader_, static_cast<TzxTileRequests*>(s.terrain_.data_reader_.get()));
    std::vector<TzxTinTile*> tiles;
    for (int r = 0; r < s.terrain_.nlat_; ++r)
        for (int c = 0; c < s.terrain_.nlon_; ++c) tiles.push_back(cell(s, r, c));
    // The level count is known only once a head has been applied, so the heads must be back before
    // levels are asked for.
    ASSERT_EQ(takeBack(s.terrain_, int(tiles.size())).size(), tiles.size());  // the heads

    // Taken after the heads, so the growth checked at the end comes from the level data alone.
    std::int64_t const before = TzxTerrain::memsize_;
    for (TzxTinTile* t : tiles) {
        ASSERT_EQ(t->levels_.size(), 3u);
        t->load_state_ = 1;
        s.terrain_.reader_->addRequest(t, 9);  // beyond the record: its last level
    }
    for (KbxRef<TzxDataRequest> const& r : takeBack(s.terrain_, int(tiles.size()))) {
        auto const* tr = static_cast<TzxTileDataRequest const*>(r.get());
        EXPECT_EQ(tr->status_, TzxDataRequest::DONE);
        // Three levels are numbered 0 to 2, so the 9 asked for was cut down to 2.
        EXPECT_EQ(tr->level_, 2);
        EXPECT_GT(tr->bytes_, 0);
    }
    for (TzxTinTile* t : tiles) {
        EXPECT_EQ(t->loaded_level_, 2);
        EXPECT_EQ(t->num_loaded_vertices_, t->num_vertices_);
        EXPECT_FALSE(t->broken());
    }
    EXPECT_GT(TzxTerrain::memsize_, before);
}

TEST_F(TzxTerrainReaderTest, ARecordThatCannotBeReadFailsAndCountsNothing) {
    Scenery s;
    ASSERT_TRUE(s.open(TzxPlaneField(lat_c, lon_c, 200.0, 0.0, 0.0), params(8000.0, 2, 2)));
    // Cell (0, 1): a negative level count in its record head.
    FILE* idx = std::fopen((s.base() + ".idx").c_str(), "rb");
    std::uint32_t offsets[2] = {0, 0};
    // The index begins with one four-byte offset per cell, so the second entry leads to the record
    // of cell (0, 1).
    ASSERT_EQ(std::fread(offsets, 4, 2, idx), 2u);
    std::fclose(idx);
    // Opened for update so that bytes change in place; a plain write mode would empty the file and
    // spoil the good tile's record too.
    FILE* tin = std::fopen((s.base() + ".tin").c_str(), "r+b");
    std::fseek(tin, long(offsets[1]), SEEK_SET);
    std::fputc(0x80, tin);
    std::fclose(tin);

    // Installed as the tiles' reader, so the two heads queued by cell() and the two level requests
    // below make the four that are counted.
    PassReader reader(s, true);
    ASSERT_TRUE(reader.opened_);
    TzxTinTile* good = cell(s, 0, 0);
    TzxTinTile* bad = cell(s, 0, 1);
    for (TzxTinTile* t : {good, bad}) reader->addRequest(t, 1);
    reader->syncInputQueues(1, above(lat_c, lon_c, 1000.0));
    // A pass serves one request, hence four passes for four requests.
    for (int pass = 0; pass < 4; ++pass) reader->processQueues();
    int seen = 0;
    while (KbxRef<TzxDataRequest> r = reader->getFinishedData()) {
        auto* tr = static_cast<TzxTileDataRequest*>(r.get());
        bool const is_bad = tr->tile_ == bad;
        ++seen;
        // Each tile had two requests: its head (-1) and level 1.
        EXPECT_EQ(tr->status_, is_bad ? TzxDataRequest::FAILED : TzxDataRequest::DONE);
        if (is_bad) {
            EXPECT_EQ(tr->bytes_, 0);
            // A failed request may still be applied by the frame, so applying it must change
            // neither the memory total nor the tile's level.
            std::int64_t const before = TzxTerrain::memsize_;
            tr->apply();
            EXPECT_EQ(TzxTerrain::memsize_, before);
            EXPECT_EQ(bad->loaded_level_, -1);
        }
    }
    EXPECT_EQ(seen, 4);
    EXPECT_TRUE(bad->broken());
    // -1 reports a failure, while 0 is a valid answer, here for a good tile whose head is already
    // in.
    EXPECT_EQ(reader->loadTileData(bad, 1), -1);
    EXPECT_EQ(reader->loadTileData(good, -1), 0);
}

TEST_F(TzxTerrainReaderTest, MissingFilesAreNamed) {
    Scenery s;
    ASSERT_TRUE(s.open(TzxPlaneField(lat_c, lon_c, 200.0, 0.0, 0.0), params(8000.0, 2, 2)));
    std::string const base = s.base();
    struct Case {
        char const* remove;
        std::string message;
    };
    // Removed files are not put back. The second round therefore runs with both gone, and the
    // index must still be named.
    for (Case const& c : {Case{".tin", "couldn't find TIN file: " + base + ".tin\n"},
                          Case{".idx", "couldn't find index file: " + base + ".idx\n"}}) {
        std::remove((base + c.remove).c_str());
        vttest::StderrCapture err;
        EXPECT_FALSE(s.terrain_.startReader(base));
        std::string const text = err.text();
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
        // A refused start must leave neither a reader nor a thread behind.
        EXPECT_FALSE(s.terrain_.data_reader_);
        EXPECT_FALSE(s.terrain_.reader_thread_);
    }
}

TEST_F(TzxTerrainReaderTest, TexturesAreReadFromTheNameTakenWhenAsked) {
    Scenery s;
    TzxBuildParams p = params(8000.0, 2, 2);
    p.tex_size = 16;
    ASSERT_TRUE(s.open(TzxPlaneField(lat_c, lon_c, 200.0, 0.0, 0.0), p));
    s.terrain_.tex_path_ = s.dir_ + "/L%d/%03d_%03d.dds.gz";
    // The heads queued by cell() go to the scenery's reader, so the three passes below are left to
    // the three texture requests.
    PassReader reader(s, false);
    TzxTinTile* with_file = cell(s, 0, 0);
    TzxTinTile* no_file = cell(s, 1, 1);
    TzxTinTile* no_texture = cell(s, 1, 0);
    ASSERT_NE(with_file->getCreateTexture(), nullptr);  // the scenery's own reader
    no_file->getCreateTexture();
    // The request copies this name when it is added, which is why the tile can drop its texture
    // before the read.
    no_file->texture_->file_ = s.dir_ + "/none.dds.gz";
    for (TzxTinTile* t : {with_file, no_file, no_texture}) reader->addTexRequest(t);
    // The tile lets its texture go after asking: the request read on.
    no_file->texture_ = nullptr;

    reader->syncInputQueues(1, above(lat_c, lon_c, 1000.0));
    vttest::StderrCapture err;
    for (int pass = 0; pass < 3; ++pass) reader->processQueues();
    std::string const text = err.text();
    std::vector<KbxRef<TzxDataRequest>> back;
    while (KbxRef<TzxDataRequest> r = reader->getFinishedData()) back.push_back(r);
    ASSERT_EQ(back.size(), 3u);
    for (KbxRef<TzxDataRequest> const& r : back) {
        auto const* tr = static_cast<TzxTexDataRequest const*>(r.get());
        if (tr->tile_ == with_file) {
            EXPECT_EQ(tr->status_, TzxDataRequest::DONE);
            ASSERT_TRUE(tr->image_);
            EXPECT_EQ(tr->image_->width(), 16);
        } else if (tr->tile_ == no_file) {
            // A texture file that is missing still ends as DONE, just without an image. FAILED is
            // kept for a tile that had no texture to name a file.
            EXPECT_EQ(tr->status_, TzxDataRequest::DONE);
            EXPECT_FALSE(tr->image_);
        } else {
            EXPECT_EQ(tr->status_, TzxDataRequest::FAILED);
            EXPECT_FALSE(tr->image_);
        }
    }
    std::string const line = "TzxTexDataRequest: Missing texture for tile: " + std::to_string(no_texture->row_) + ", " +
                             std::to_string(no_texture->col_) + ", l = " + std::to_string(no_texture->level_);
    EXPECT_NE(text.find(line), std::string::npos) << text;
}

TEST_F(TzxTerrainReaderTest, DistanceIsToTheTileSphereAndTilesAreServedNearestFirst) {
    Scenery s;
    ASSERT_TRUE(s.open(TzxPlaneField(lat_c, lon_c, 200.0, 0.0, 0.0), params(16000.0, 3, 2)));
    TzxTinTile* sw = cell(s, 0, 0);
    TzxTileDataRequest const probe(sw, 0);
    double const lat = (s.terrain_.latOf(sw->corners_[0]) + s.terrain_.latOf(sw->corners_[3])) / 2;
    double const lon = (s.terrain_.lonOf(sw->corners_[0]) + s.terrain_.lonOf(sw->corners_[3])) / 2;
    // 50 m above the ground at the tile's middle is within the radius, and the distance stops at 0
    // instead of going negative.
    EXPECT_EQ(probe.distance(above(lat, lon, 250.0)), 0.0);  // inside its sphere
    // The point lies radius + 500 m from the middle, and taking off the radius leaves 500.
    EXPECT_NEAR(probe.distance(above(lat, lon, 200.0 + sw->radius_ + 500.0)), 500.0, 1.0);

    // From above the north-east corner, the north-east cells come first.
    PassReader reader(s, false);
    ASSERT_TRUE(reader.opened_);
    std::vector<TzxTinTile*> order = {cell(s, 0, 0), cell(s, 3, 3), cell(s, 0, 3), cell(s, 2, 2)};
    for (TzxTinTile* t : order) reader->addRequest(t, 0);
    reader->syncInputQueues(1, above(s.terrain_.lat_max_, s.terrain_.lon_max_, 500.0));
    std::vector<TzxTinTile*> served;
    for (int pass = 0; pass < 4; ++pass) {
        reader->processQueues();
        // Emptied after each pass, so the list records the order of service.
        while (KbxRef<TzxDataRequest> r = reader->getFinishedData())
            served.push_back(static_cast<TzxTileDataRequest*>(r.get())->tile_);
    }
    // Counted in cells from the corner at (4, 4), the middles lie about 0.7 away for (3, 3), 2.1
    // for (2, 2), 3.5 for (0, 3) and 4.9 for (0, 0). The order of asking differs, so a plain
    // first-in queue would fail.
    EXPECT_EQ(served, (std::vector<TzxTinTile*>{order[1], order[3], order[2], order[0]}));
}

TEST_F(TzxTerrainReaderTest, RequestsAreTakenBackBeforeASynchronousLoad) {
    Scenery s;
    ASSERT_TRUE(s.open(TzxConeField(lat_c, lon_c, 300.0, 900.0, 3000.0), params(8000.0, 2, 3)));
    PassReader reader(s, true);
    ASSERT_TRUE(reader.opened_);
    TzxTinTile* queued = cell(s, 0, 0);
    TzxTinTile* finished = cell(s, 1, 1);
    // Only the finished tile's head request has been read so far.
    reader->syncInputQueues(1, above(s.terrain_.lat_max_, s.terrain_.lon_max_, 500.0));
    // One pass reads one head, and cell (1, 1) is nearer to the north-east corner than cell (0,
    // 0).
    reader->processQueues();
    // A level no request carries, so the -1 expected next proves that the call wrote it.
    int level = -5;

    // Still queued: simply removed; the tile has no level, so it is not asked.
    ASSERT_TRUE(reader->deleteTileRequest(queued, level));
    EXPECT_EQ(level, -1);
    EXPECT_EQ(queued->load_state_, 0);
    EXPECT_FALSE(reader->deleteTileRequest(queued, level));

    // Read already: applied as the frame would have, then removed.
    ASSERT_TRUE(reader->deleteTileRequest(finished, level));
    EXPECT_EQ(finished->levels_.size(), 3u);
    finished->load_state_ = 1;
    reader->addRequest(finished, 1);
    reader->syncInputQueues(2, TzxTerrain::cam_pos_);
    reader->processQueues();
    std::int64_t const before = TzxTerrain::memsize_;
    ASSERT_TRUE(reader->deleteTileRequest(finished, level));
    EXPECT_EQ(level, 1);
    EXPECT_EQ(finished->loaded_level_, 1);
    EXPECT_GT(TzxTerrain::memsize_, before);
    EXPECT_EQ(finished->load_state_, 2);
    // The request left the output queue when it was applied; left there, the frame would apply it
    // a second time.
    EXPECT_EQ(reader->getOutputQueueSize(), 0);

    // Texture requests: taken back whole, or dropped.
    finished->getCreateTexture();
    reader->addTexRequest(finished);
    KbxRef<TzxTexDataRequest> tex = reader->takeTexRequest(finished);
    ASSERT_TRUE(tex);
    EXPECT_EQ(tex->tile_, finished);
    EXPECT_FALSE(reader->takeTexRequest(finished));
    reader->addTexRequest(finished);
    // Moves the request on into the input queue, so cancelling is tried at a later stage than the
    // taking back above.
    reader->syncInputQueues(3, TzxTerrain::cam_pos_);
    reader->cancelTexRequest(finished);
    EXPECT_EQ(reader->getInputQueueSize(), 0);
}

TEST_F(TzxTerrainReaderTest, ATerrainGoingAwayStopsItsReaderBeforeItsTiles) {
    // Two terrains on one thread; the first goes while the thread is reading
    // its tiles. Nothing may be read for a tile after it is gone.
    KbxRef<TzxDataReaderThread> thread(new TzxDataReaderThread);
    Scenery staying;
    ASSERT_TRUE(staying.open(TzxConeField(lat_c, lon_c, 300.0, 900.0, 3000.0), params(8000.0, 2, 3)));
    ASSERT_TRUE(staying.terrain_.startReader(staying.base(), thread));
    for (int round = 0; round < 5; ++round) {
        // On the heap, so that the test chooses the moment the terrain is destroyed.
        auto leaving = std::make_unique<Scenery>();
        ASSERT_TRUE(leaving->open(TzxConeField(lat_c, lon_c, 300.0, 900.0, 3000.0), params(16000.0, 4, 4)));
        ASSERT_TRUE(leaving->terrain_.startReader(leaving->base(), thread));
        for (int r = 0; r < leaving->terrain_.nlat_; ++r)
            for (int c = 0; c < leaving->terrain_.nlon_; ++c) cell(*leaving, r, c)->load_state_ = 1;
        for (TzxTinTile* t : leaving->terrain_.tin_grid_) leaving->terrain_.reader_->addRequest(t, 3);
        ASSERT_TRUE(readertest::handOver(*leaving->terrain_.data_reader_, 1, TzxTerrain::cam_pos_));
        // Let the thread get going on them, then take the terrain down.
        for (int i = 0; i < 20000 && leaving->terrain_.data_reader_->getOutputQueueSize() < 2; ++i)
            KbxThread::usleep(100);
        // A reference of the test's own keeps the reader alive for inspection once its terrain is
        // gone.
        KbxRef<TzxTerrainReader> reader = leaving->terrain_.data_reader_;
        leaving.reset();
        EXPECT_EQ(reader->getThread(), nullptr);
        // Requests hold plain pointers to tiles, so none may remain in either queue after the
        // tiles are destroyed.
        EXPECT_EQ(reader->getInputQueueSize() + reader->getOutputQueueSize(), 0);
        // Just the test's reference is left: terrain and thread have both let go.
        EXPECT_EQ(reader->numRef(), 1);
    }
    // The other terrain is still served.
    TzxTinTile* t = cell(staying, 0, 0);
    EXPECT_EQ(takeBack(staying.terrain_, 1).size(), 1u);
    EXPECT_EQ(t->levels_.size(), 3u);
    staying.terrain_.stopReader();
    // Once the last terrain has stopped, the shared thread is held by the test alone.
    EXPECT_EQ(thread->numRef(), 1);
}

TEST_F(TzxTerrainReaderTest, ATerrainWithAThreadOfItsOwnJoinsIt) {
    vttest::StderrCapture err;
    {
        Scenery s;
        ASSERT_TRUE(s.open(TzxPlaneField(lat_c, lon_c, 200.0, 0.0, 0.0), params(8000.0, 2, 2)));
        ASSERT_TRUE(s.terrain_.startReader(s.base()));
        cell(s, 0, 0);
        EXPECT_EQ(takeBack(s.terrain_, 1).size(), 1u);
    }
    // Read after the scope has ended: the exit message being there already shows that the terrain
    // waited for its thread while being destroyed.
    std::string const text = err.text();
    EXPECT_NE(text.find(" - data reader exit"), std::string::npos) << text;
    EXPECT_NE(text.find(" - killing TzxDataReaderThread"), std::string::npos) << text;
}

}  // namespace
