// The frame's terrain work while the threads that share the terrain hold
// their locks: a flight over the demo scenery (data/scenery/demo, built by
// tools/demo-scenery.sh) at 100 m a frame from a cold start, so that the
// reader thread streams all along, each frame drawn and the ground under the
// aircraft asked for under the application's terrain mutex, as the flight
// frame does. With a wave finder (1) a second thread asks the ground along
// traces across the scenery under the same mutex, 10 m accurate, as the wave
// search does (each sample behind the frame), loading the tiles it crosses on
// the spot with the mutex let go.
//
// The flights alternate, with and without the wave finder, in the order
// ABBA twice, and each side pools its frames: one flight's 99th percentile is
// its third-worst frame, which the reader's hand-overs alone move by several
// milliseconds from one flight to the next.
//
// Counted for each side (alone_, beside_): the frame's time from asking for
// the mutex to letting it go (median, 99th percentile, largest) and the part
// of it spent waiting for the mutex; and the wave finder's samples. The frame
// beside the wave finder against the one alone is what tools/bench.sh
// reports.

#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "BenchCommon.h"
#include "BenchGL.h"
#include "DemoTerrainFlight.h"
#include "KbxMutex.h"
#include "TzxGeo.h"
#include "TzxGroundQuery.h"
#include "TzxSearchTriangle.h"
#include "TzxTerrainGroup.h"

namespace {

using benchsupport::percentile;

struct Side {
    std::vector<double> frame_ms, wait_ms;
};

// One flight from a cold start, 300 frames at 30 fps.
std::int64_t flyOnce(benchmark::State& state, bool wave, Side& side) {
    KbxMutex terrain_mutex(KbxMutex::RECURSIVE);
    vtbench::DemoTerrainFlight flight;
    if (!flight.opened()) {
        state.SkipWithError("demo scenery not opened");
        return -1;
    }
    TzxTerrainGroup& group = flight.group();

    // The wave finder: traces south to north, 50 m steps, one after the
    // other across the scenery from the west.
    std::atomic<bool> stop{false};
    std::atomic<std::int64_t> done{0};
    std::thread finder;
    if (wave)
        finder = std::thread([&] {
            TzxSearchTriangle tri(10.0f);
            double const step = 50.0 * Tzx::meters_to_deg;
            for (double x = group.lon_min_; !stop.load(); x += 2000.0 / flight.metresPerDegreeLon()) {
                if (x > group.lon_max_) x = group.lon_min_;
                for (double y = group.lat_min_; y < group.lat_max_ && !stop.load(); y += step) {
                    group.calcElevationBeside(y, x, tri, terrain_mutex, [](bool) {});
                    done.fetch_add(1);
                }
            }
            std::lock_guard<KbxMutex> lock(terrain_mutex);
            tri.releaseTile();
        });

    TzxSearchTriangle ground(0.5f);
    double height = 1000.0;
    auto next = std::chrono::steady_clock::now();
    for (int f = 0; f < 300; ++f) {
        auto const t0 = std::chrono::steady_clock::now();
        {
            std::lock_guard<KbxMutex> lock(terrain_mutex);
            side.wait_ms.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            flight.flyOn(100.0);
            flight.drawFrame(height);
            double const h = group.calcElevationGuaranteed(flight.lat(), flight.lon(), ground);
            if (h != TzxGroundQuery::no_data) height = h;
        }
        auto const t1 = std::chrono::steady_clock::now();
        side.frame_ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        glFinish();
        next += std::chrono::microseconds(33333);
        std::this_thread::sleep_until(next);
    }
    stop = true;
    if (finder.joinable()) finder.join();
    std::lock_guard<KbxMutex> lock(terrain_mutex);
    ground.releaseTile();
    return done.load();
}

void BM_TerrainFrameLocks(benchmark::State& state) {
    vtbench::BenchGL gl(256, 192);
    if (!vtbench::demoSceneryBuilt() || !gl.ok()) {
        state.SkipWithError(gl.ok() ? "demo scenery not built (tools/demo-scenery.sh)" : "no GL context");
        return;
    }
    Side alone, beside;
    std::int64_t samples = 0;
    for (auto _ : state) {
        for (bool const wave : {false, true, true, false, false, true, true, false}) {
            std::int64_t const n = flyOnce(state, wave, wave ? beside : alone);
            if (n < 0) return;
            samples += n;
        }
    }
    for (auto const& [name, side] : {std::pair<char const*, Side const&>{"alone_", alone}, {"beside_", beside}}) {
        std::string const p = name;
        state.counters[p + "frame_ms_p50"] = percentile(side.frame_ms, 0.5);
        state.counters[p + "frame_ms_p99"] = percentile(side.frame_ms, 0.99);
        state.counters[p + "frame_ms_max"] = percentile(side.frame_ms, 1.0);
        state.counters[p + "wait_ms_p99"] = percentile(side.wait_ms, 0.99);
        state.counters[p + "wait_ms_max"] = percentile(side.wait_ms, 1.0);
    }
    state.counters["wave_samples"] = double(samples);
}
BENCHMARK(BM_TerrainFrameLocks)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
