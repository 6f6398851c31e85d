// A key press through the flight's whole dispatch (goal at most 2 us),
// beside a direct table lookup of the same key in the same run.

#include <benchmark/benchmark.h>

#include <unordered_map>

#include "VskAircraft.h"
#include "VskAircraftControls.h"
#include "VskApplication.h"
#include "VskAutoPilot.h"
#include "VskKeyboard.h"
#include "flight/VskFlightModule.h"

namespace {

using F = VskKeyboard::Function;

// A running flight with every function bound to its own code.
struct BenchFlight {
    BenchFlight() {
        for (int i = 0; i < VskKeyboard::num_functions; ++i) app.keyboard_.setBinding(static_cast<F>(i), 3000 + i);
        flight.resizeEvent(1024, 768);
        auto* a = new VskAircraft;
        a->controls_ = new VskAircraftControls;
        a->autopilot_ = new VskAutoPilot;
        flight.addAircraft(a);
        flight.player_aircraft_ = a;
        flight.setCurrentAircraft(a);
        flight.pause(false);
    }
    VskApplication app;
    VskFlightModule flight{&app};
};

// The screenshot key sits near the end of the order; a modifier code alone
// passes every binding and is not logged.
void BM_KeyThroughDispatch(benchmark::State& state) {
    BenchFlight b;
    int const key = state.range(0) ? b.app.keyboard_.binding(F::screenshot) : 20000;
    for (auto _ : state) {
        b.flight.keyPressEvent(0, 0, key);
        benchmark::DoNotOptimize(b.flight.screenshot_pending_);
    }
}
BENCHMARK(BM_KeyThroughDispatch)->Arg(1)->Arg(0)->Unit(benchmark::kNanosecond);

void BM_KeyTableLookup(benchmark::State& state) {
    BenchFlight b;
    std::unordered_map<int, F> table;
    for (int i = 0; i < VskKeyboard::num_functions; ++i) table.emplace(b.app.keyboard_.binding(static_cast<F>(i)), static_cast<F>(i));
    int key = b.app.keyboard_.binding(F::screenshot);
    for (auto _ : state) {
        benchmark::DoNotOptimize(key);
        auto const it = table.find(key);
        benchmark::DoNotOptimize(it);
    }
}
BENCHMARK(BM_KeyTableLookup)->Unit(benchmark::kNanosecond);

}  // namespace
