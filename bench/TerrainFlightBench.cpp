// A scripted flight over the demo scenery (data/scenery/demo, built by
// tools/demo-scenery.sh), streamed as the simulator streams it: the terrain
// group prefetched around the start as the flight module does (50 km, 20 MB
// of tile data, 16 MB of textures), then frame after frame the viewpoint
// moves on east by a set distance at 300 m above the ground, the group is
// drawn (refine, one finished request taken over, tiles, textures and trees
// asked for) and the ground under the aircraft is asked for. Frames are
// paced to 30 a second so that the reader thread gets the time a flight
// gives it. Counted: the share of frames answered from a TIN tile, not from
// a coarser grid tile.
//
// BM_TerrainFlightAnswers/<cm a frame>/<prefetch>: 10000 is 100 m a frame
// (400 frames, 40 km); 278 is 300 km/h at 30 frames a second (600 frames,
// 1.7 km). Without the prefetch (0) the flight starts on a cold terrain and
// every tile it meets is streamed: the demo scenery is small enough for the
// prefetch to hold all of its TIN tiles at the levels a view needs.

#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <chrono>
#include <thread>

#include "BenchGL.h"
#include "DemoTerrainFlight.h"
#include "TzxSearchTriangle.h"
#include "TzxTerrainGroup.h"
#include "tiles/TzxTinTile.h"

namespace {

void BM_TerrainFlightAnswers(benchmark::State& state) {
    vtbench::BenchGL gl(256, 192);
    if (!vtbench::demoSceneryBuilt() || !gl.ok()) {
        state.SkipWithError(gl.ok() ? "demo scenery not built (tools/demo-scenery.sh)" : "no GL context");
        return;
    }
    double const step = state.range(0) / 100.0;
    int const frames = step > 50.0 ? 400 : 600;
    int tin = 0, asked = 0;
    for (auto _ : state) {
        vtbench::DemoTerrainFlight flight;
        if (!flight.opened()) {
            state.SkipWithError("demo scenery not opened");
            break;
        }
        TzxTerrainGroup& group = flight.group();
        TzxSearchTriangle ground(0.5f);
        double height = state.range(1) ? group.calcElevationGuaranteed(flight.lat(), flight.lon(), ground) : 1000.0;
        if (state.range(1))
            group.prefetchArea(flight.lat(), flight.lon(), 20000000, 16000000, 50000.0, flight.camera(), nullptr);
        auto next = std::chrono::steady_clock::now();
        for (int f = 0; f < frames; ++f) {
            flight.flyOn(step);
            flight.drawFrame(height);
            TzxSearchTriangle tri(0.5f);
            if (group.findTriangle(flight.lat(), flight.lon(), tri)) {
                height = tri.height_;
                tin += dynamic_cast<TzxTinTile*>(tri.tile_.get()) != nullptr;
            }
            ++asked;
            glFinish();
            next += std::chrono::microseconds(33333);
            std::this_thread::sleep_until(next);
        }
    }
    state.counters["tin_share"] = asked ? double(tin) / asked : 0.0;
    state.counters["frames"] = double(asked);
}
BENCHMARK(BM_TerrainFlightAnswers)
    ->Args({10000, 1})
    ->Args({278, 1})
    ->Args({10000, 0})
    ->Args({278, 0})
    ->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
