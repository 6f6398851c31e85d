// The sky's recompute: a new sun position recolours the whole dome (the
// daylight model once per vertex, gamma and darkening), as the flight does
// at each time-of-day update. Domes of the default 64 segments, 128 and the
// largest that 16-bit indices allow (360). Counter: model evaluations per
// second. The sky's diagnostic lines go to /dev/null while it is timed.

#include <benchmark/benchmark.h>

#include "BenchCommon.h"
#include "NyxScene.h"
#include "TzxSky.h"

namespace {

using benchsupport::QuietStderr;

void BM_SkyRecompute(benchmark::State& state) {
    int const segments = static_cast<int>(state.range(0));
    NyxScene scene;
    QuietStderr quiet;
    TzxSky sky(&scene, segments, segments / 2, 19000.0);
    sky.setTurbidity(2.5);
    double elevation = -10;
    for (auto _ : state) {
        // A different sun each time: nothing the model computes repeats.
        elevation = elevation > 80 ? -10 : elevation + 0.7;
        sky.setSunPosition(elevation * 3, elevation);
        benchmark::DoNotOptimize(sky.getColorArray()->getPtr());
    }
    long const evaluations = 1 + static_cast<long>(sky.getSkyWidth()) * sky.getNumRings();
    state.counters["evaluations/s"] =
        benchmark::Counter(static_cast<double>(evaluations) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["vertices"] = sky.getNumSkyPoints();
}
BENCHMARK(BM_SkyRecompute)->Arg(64)->Arg(128)->Arg(360)->Unit(benchmark::kMicrosecond);

}  // namespace
