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
// Counted: the frame's time from asking for the mutex to letting it go
// (median, 99th percentile, largest), the part of it spent waiting for the
// mutex, and the wave finder's samples; the
// frame with the wave finder against the one without (same run) is what
// tools/bench.sh reports.

#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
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

void BM_TerrainFrameLocks(benchmark::State& state) {
    vtbench::BenchGL gl(256, 192);
    if (!vtbench::demoSceneryBuilt() || !gl.ok()) {
        state.SkipWithError(gl.ok() ? "demo scenery not built (tools/demo-scenery.sh)" : "no GL context");
        return;
    }
    bool const wave = state.range(0) != 0;
    std::vector<double> frame_ms, wait_ms;
    std::int64_t samples = 0;
    for (auto _ : state) {
        KbxMutex terrain_mutex(KbxMutex::RECURSIVE);
        vtbench::DemoTerrainFlight flight;
        if (!flight.opened()) {
            state.SkipWithError("demo scenery not opened");
            break;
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
                wait_ms.push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
                flight.flyOn(100.0);
                flight.drawFrame(height);
                double const h = group.calcElevationGuaranteed(flight.lat(), flight.lon(), ground);
                if (h != TzxGroundQuery::no_data) height = h;
            }
            auto const t1 = std::chrono::steady_clock::now();
            frame_ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            glFinish();
            next += std::chrono::microseconds(33333);
            std::this_thread::sleep_until(next);
        }
        stop = true;
        if (finder.joinable()) finder.join();
        samples += done.load();
        std::lock_guard<KbxMutex> lock(terrain_mutex);
        ground.releaseTile();
    }
    state.counters["frame_ms_p50"] = percentile(frame_ms, 0.5);
    state.counters["frame_ms_p99"] = percentile(frame_ms, 0.99);
    state.counters["frame_ms_max"] = percentile(frame_ms, 1.0);
    state.counters["wait_ms_p99"] = percentile(wait_ms, 0.99);
    state.counters["wait_ms_max"] = percentile(wait_ms, 1.0);
    state.counters["wave_samples"] = double(samples);
}
BENCHMARK(BM_TerrainFrameLocks)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
