// Many aircraft in one flight, headless.
//
// BM_FleetFrame: n demo sailplanes (the Standard Cirrus) in still standard
// air, each stepped once per frame. Counters: the mean aircraft step (us),
// the share of one core that the fleet takes at 50 Hz, the heap the first
// aircraft took (its type's shared data with it) and what each further one
// took on average. The fleet flown by its AI pilots is in
// SoaringPilotBench.cpp.

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>
#include <string>
#include <vector>

#include "BenchCommon.h"
#include "StillFlight.h"
#include "VskAircraft.h"
#include "VskDataDir.h"

namespace {

using benchsupport::demoData;
using benchsupport::QuietStderr;
using benchsupport::threadMicros;

double heapInUse() { return static_cast<double>(mallinfo2().uordblks); }

void placeInFleet(VskAircraft& ac, int i) {
    // A grid of 1 km cells, headings all round.
    ac.setPosition(47.0 + 0.009 * (i % 40), 8.0 + 0.013 * (i / 40), 1000.0 + 10.0 * (i % 17));
    ac.setRotations(0.37 * i, -0.02, 0.0);
    ac.setVelocity(28.0);
}

void BM_FleetFrame(benchmark::State& state) {
    int const n = static_cast<int>(state.range(0));
    std::string const data = demoData();
    Vsk::data_dir = data;
    benchsupport::StillFlight flight;
    std::string const dir = data + "/aircraft/stdcirrus";
    std::vector<std::unique_ptr<VskAircraft>> fleet;
    double first_bytes = 0.0, rest_bytes = 0.0;
    {
        QuietStderr quiet;
        double const h0 = heapInUse();
        for (int i = 0; i < n; ++i) {
            fleet.push_back(std::make_unique<VskAircraft>());
            if (!fleet.back()->initialize(dir.c_str(), "aircraft.cfg", flight)) {
                state.SkipWithError("no demo sailplane");
                return;
            }
            if (i == 0) first_bytes = heapInUse() - h0;
        }
        rest_bytes = heapInUse() - h0 - first_bytes;
    }
    for (int i = 0; i < n; ++i) placeInFleet(*fleet[static_cast<size_t>(i)], i);

    double total = 0.0;
    long frames = 0;
    int since_start = 0;
    for (auto _ : state) {
        double const t0 = threadMicros();
        for (auto& ac : fleet) ac->timeStep(0.02, flight);
        total += threadMicros() - t0;
        ++frames;
        // A minute of flight, then back to the start.
        if (++since_start == 3000) {
            since_start = 0;
            for (int i = 0; i < n; ++i) placeInFleet(*fleet[static_cast<size_t>(i)], i);
        }
    }
    double const frame_us = frames ? total / static_cast<double>(frames) : 0.0;
    state.counters["step_us"] = frame_us / n;
    state.counters["core_share_at_50Hz"] = frame_us * 50.0 / 1e6;
    state.counters["first_aircraft_KB"] = first_bytes / 1024.0;
    state.counters["further_aircraft_KB"] = n > 1 ? rest_bytes / (n - 1) / 1024.0 : 0.0;
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FleetFrame)->Arg(1)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
