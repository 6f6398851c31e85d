// A scripted flight across a builder scenery, frame by frame as the
// simulator runs it: the tiles ahead stream in on the group's reader thread,
// the cache cleanup lets the ones left behind go, the tile data stays within
// its budget, and the ground under the aircraft is there in every frame.

#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>
#include <set>

#include <gtest/gtest.h>

#include "Amx.h"
#include "BuiltScenery.h"
#include "KbxMutex.h"
#include "KbxThread.h"
#include "KbxTime.h"
#include "NyxCamera.h"
#include "TzxDataReaderThread.h"
#include "TzxGeo.h"
#include "TzxSearchTriangle.h"
#include "TzxTools.h"
#include "tiles/TzxQuadTile.h"
#include "tiles/TzxTinTile.h"

namespace {

constexpr double lat0 = 44.2, lon0 = 5.9, cell = 0.01;

// Looking ahead along the course and down 20 degrees, from alt (m), with the
// drawing origin at the eye as the simulator keeps it.
struct Eye {
    NyxCamera camera;
    AmxTransform3f view;

    Eye(double lat, double lon, double alt, double course) {
        AmxPoint3d const eye = TzxTools::geoToXYZ(lat, lon, alt);
        double const c = course * Amx::deg_to_rad, ahead = 2000.0;
        double const at_lat = lat + ahead * std::cos(c) * Tzx::meters_to_deg;
        double const at_lon = lon + ahead * std::sin(c) * Tzx::meters_to_deg / std::cos(lat * Amx::deg_to_rad);
        AmxPoint3d const at = TzxTools::geoToXYZ(at_lat, at_lon, alt - ahead * std::tan(20.0 * Amx::deg_to_rad));
        TzxTerrain::curr_origin_ = eye;
        camera.viewport_ = {0, 0, 640, 480};
        camera.setPerspective(60.0, 640.0 / 480.0, 1.0, 30000.0);
        AmxVector3d const up = eye - AmxPoint3d(0, 0, 0);
        AmxVector3d const dir = at - eye;
        camera.setLookAt(AmxPoint3f(0, 0, 0), AmxPoint3f(float(dir.x), float(dir.y), float(dir.z)),
                         AmxVector3f(float(up.x), float(up.y), float(up.z)));
        view = camera.view_matrix_;
    }
};

void forEachTile(TzxTile* t, std::function<void(TzxTile*)> const& f) {
    if (!t) return;
    f(t);
    if (auto* q = dynamic_cast<TzxQuadTile*>(t))
        for (auto const& c : q->children_) forEachTile(c.get(), f);
}

TEST(TerrainStreamingTest, AFlightStreamsTilesInAndOutAndNeverMissesTheGround) {
    integration::BuiltScenery scenery;
    // 16 x 16 cells of about 1.1 km of hills.
    TzxFractalField const hills(lat0 + 8 * cell, lon0 + 8 * cell, 5, 500.0, 300.0, 4000.0, 5);
    ASSERT_TRUE(scenery.open(hills, integration::gridParams(lat0, lon0, cell, cell, 5, 4)));
    TzxTerrainGroup& group = *scenery.group_;
    TzxTerrain& terrain = scenery.terrain();
    KbxMutex terrain_mutex;
    struct Restore {
        int sleep = Tzx::data_reader_sleep;
        std::int64_t budget = TzxTerrain::max_memsize_;
        ~Restore() {
            Tzx::data_reader_sleep = sleep;
            TzxTerrain::max_memsize_ = budget;
        }
    } const restore;
    Tzx::data_reader_sleep = 200;
    // A budget of about thirty fully loaded cells, an eighth of the scenery.
    TzxTinTile* probe = group.prefetchTile(lat0 + 0.5 * cell, lon0 + 0.5 * cell, 0);
    ASSERT_NE(probe, nullptr);
    std::int64_t const budget = 30 * std::int64_t(probe->mem_size_);
    TzxTerrain::max_memsize_ = budget;

    // Up the western side, across the north, down the middle and out east:
    // 10 m a frame (600 m/s at the simulator's frame rate: the streaming
    // has to keep up with much more than a glider asks) at 300 m above the
    // hills.
    struct Leg {
        double lat, lon;
    } const legs[] = {{lat0 + 1.5 * cell, lon0 + 1.5 * cell}, {lat0 + 14.5 * cell, lon0 + 1.5 * cell},
                      {lat0 + 14.5 * cell, lon0 + 8.5 * cell}, {lat0 + 1.5 * cell, lon0 + 8.5 * cell},
                      {lat0 + 1.5 * cell, lon0 + 14.5 * cell}};
    double const step = 10.0;
    std::int64_t peak = 0, streamed = 0, last = TzxTerrain::memsize_;
    int frames = 0, tin_answers = 0, cleanups = 0;
    int first_tin = -1, misses = 0, longest_miss = 0;
    std::set<TzxTinTile const*> seen;
    int released = 0;
    TzxSearchTriangle gear(0.0f);
    for (size_t leg = 0; leg + 1 < std::size(legs); ++leg) {
        double const dn = (legs[leg + 1].lat - legs[leg].lat) / Tzx::meters_to_deg;
        double const de = (legs[leg + 1].lon - legs[leg].lon) / Tzx::meters_to_deg *
                          std::cos(legs[leg].lat * Amx::deg_to_rad);
        double const length = std::hypot(dn, de), course = std::atan2(de, dn) / Amx::deg_to_rad;
        for (double s = 0.0; s < length; s += step, ++frames) {
            double const lat = legs[leg].lat + (legs[leg + 1].lat - legs[leg].lat) * s / length;
            double const lon = legs[leg].lon + (legs[leg + 1].lon - legs[leg].lon) * s / length;
            // The frames come at the simulator's pace, which leaves the
            // reader time for all it was asked: between two frames it
            // empties its queue, however slowly this build runs (sanitizers,
            // a busy machine), so what is handed over when is the same on
            // every machine.
            if (frames) {
                TzxDataReaderThread const& reader = *group.reader_thread_;
                for (int i = 0; i < 2000 && terrain.getInputQueueSize() > 0; ++i) KbxThread::usleep(100);
                int const pauses = reader.pauses();
                for (int i = 0; i < 2000 && reader.pauses() == pauses; ++i) KbxThread::usleep(100);
            }
            std::lock_guard<KbxMutex> lock(terrain_mutex);
            // The frame update: one finished request, the cache check.
            scenery.frameUpdate();
            // The gear asks for the ground under the aircraft.
            ASSERT_TRUE(group.findTriangle(lat, lon, gear)) << "frame " << frames;
            double const truth = hills.height(lat, lon);
            if (gear.strip_level_ >= 0) {
                if (first_tin < 0) first_tin = frames;
                ++tin_answers;
                misses = 0;
                EXPECT_LE(std::fabs(gear.height_ - truth), gear.tile_error_ + 1.0) << "frame " << frames;
            } else {
                longest_miss = std::max(longest_miss, first_tin < 0 ? 0 : ++misses);
                EXPECT_LT(std::fabs(gear.height_ - truth), 300.0) << "frame " << frames;
            }
            // The redraw: refine for the camera, one more finished request.
            Eye const eye(lat, lon, truth + 300.0, course);
            ++scenery.scene_.frame_;
            terrain.refine(eye.camera, eye.view);
            terrain.processFinishedData();
            std::int64_t const now = TzxTerrain::memsize_;
            if (now > last) streamed += now - last;
            last = now;
            peak = std::max(peak, now);
            for (TzxTinTile const* t : terrain.tin_grid_)
                if (t) seen.insert(t);
            // Every 200 frames stand for a few minutes: at the start of each
            // block the tiles' last use moves back by that much, so at its
            // end what the block did not use is old enough to go, and the
            // cleanup's own timer has run out.
            if (frames % 200 == 0)
                forEachTile(terrain.root_tile_.get(), [](TzxTile* t) { t->access_time_ -= 400; });
            if (frames % 200 == 199) {
                terrain.cleanup_time_ = KbxTime(KbxTime::localTime() - 25000);
                std::int64_t const before = TzxTerrain::memsize_;
                terrain.cacheCleanup();
                cleanups += TzxTerrain::memsize_ < before;
            }
        }
    }
    for (TzxTinTile const* t : seen) {
        bool const alive = std::find(terrain.tin_grid_.begin(), terrain.tin_grid_.end(), t) != terrain.tin_grid_.end();
        released += !alive;
    }

    EXPECT_GT(frames, 3800);
    EXPECT_GT(cleanups, 3);
    EXPECT_GT(released, 20);
    // More tile data passed through than the budget holds; the cache kept to it.
    EXPECT_GT(streamed, 8 * budget);
    EXPECT_LT(peak, 3 * budget);
    // Answered from the streamed TIN data but for a few frames. From the
    // empty cache the first cell comes after the coarse levels and their
    // textures, two requests handed over a frame. Then a cell is at most a
    // few hundred metres late at this speed (tens of metres at a glider's).
    EXPECT_GE(first_tin, 0);
    EXPECT_LT(first_tin, 120);
    EXPECT_LT(longest_miss, 80);
    EXPECT_GT(tin_answers, (frames - first_tin) * 95 / 100);
}

}  // namespace
