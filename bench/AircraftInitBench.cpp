// Building the demo aircraft from their definition directories (files read,
// airfoil tables loaded, digest summed) and one physics step of the panel-
// model sailplane in still standard air, headless. Readers' listings on
// standard error are silenced while the benchmarks run.

#include <benchmark/benchmark.h>

#include <string>

#include "BenchCommon.h"
#include "StillFlight.h"
#include "VskAircraft.h"
#include "VskDataDir.h"

namespace {

using benchsupport::demoData;
using benchsupport::QuietStderr;
using benchsupport::StillFlight;

char const* const fleet[] = {"stdcirrus", "pawnee", "antares20e"};

void BM_AircraftInit(benchmark::State& state) {
    std::string const data = demoData();
    Vsk::data_dir = data;
    std::string const dir = data + "/aircraft/" + fleet[state.range(0)];
    state.SetLabel(fleet[state.range(0)]);
    StillFlight flight;
    QuietStderr quiet;
    for (auto _ : state) {
        VskAircraft aircraft;
        bool const ok = aircraft.initialize(dir.c_str(), "aircraft.cfg", flight);
        if (!ok) {
            state.SkipWithError("initialization failed");
            break;
        }
        benchmark::DoNotOptimize(aircraft.md5_);
    }
}
BENCHMARK(BM_AircraftInit)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_SailplaneStep(benchmark::State& state) {
    std::string const data = demoData();
    Vsk::data_dir = data;
    StillFlight flight;
    VskAircraft aircraft;
    {
        QuietStderr quiet;
        if (!aircraft.initialize((data + "/aircraft/stdcirrus").c_str(), "aircraft.cfg", flight)) {
            state.SkipWithError("initialization failed");
            return;
        }
    }
    auto place = [&] {
        aircraft.setPosition(47.0, 8.0, 1000.0);
        aircraft.setRotations(0.0, -0.02, 0.0);
        aircraft.setVelocity(28.0);
    };
    place();
    int steps = 0;
    for (auto _ : state) {
        aircraft.timeStep(0.02, flight);
        // A minute of flight, then back to the start.
        if (++steps == 3000) {
            state.PauseTiming();
            place();
            steps = 0;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SailplaneStep)->Unit(benchmark::kMicrosecond);

}  // namespace
