// One frame of the moving map at 1024 x 768 on llvmpipe: 50 aircraft, each
// with 10 h of fixes a second, their tracks (an hour for the viewed one, a
// quarter for the others), shadows and symbols, a five-point task with its
// zones, the readout bar. The scenery's map textures are the terrain's own
// cost and are left out. Time: per frame, real time (llvmpipe draws on its
// own threads); tools/bench.sh sets it beside glxgears of the same run.

#include <GL/gl.h>

#include <benchmark/benchmark.h>

#include "BenchGL.h"
#include "FakeFlightView.h"
#include "MapBenchFleet.h"
#include "NyxContext.h"
#include "NyxGL.h"
#include "map/VskMapScreen.h"

namespace {

constexpr int width = 1024, height = 768;

void BM_MapFrame(benchmark::State& state) {
    int const aircraft_count = static_cast<int>(state.range(0));
    vtbench::BenchGL gl(width, height);
    if (!gl.ok()) {
        state.SkipWithError("no GL context");
        return;
    }
    NyxGL::initExtensions();
    NyxContext context;
    context.makeCurrent();
    vttest::FakeFlightView view;
    vtbench::MapBenchFleet fleet(view, aircraft_count);
    vtbench::MapBenchHost host;
    host.view_ = &view;
    VskMapScreen map(nullptr, &host);
    vtbench::MapBenchFleet::showAll(map, width, height);

    // llvmpipe compiles its shaders for each new state on first use.
    for (int i = 0; i < 3; ++i) map.redrawEvent();
    glFinish();
    for (auto _ : state) {
        map.redrawEvent();
        glFinish();
    }
    state.counters["aircraft"] = aircraft_count;
}
BENCHMARK(BM_MapFrame)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
