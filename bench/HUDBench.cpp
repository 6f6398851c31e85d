// The HUD's share of a 1024 x 768 frame on llvmpipe. Argument 0 runs the
// bare overlay pass (clear, enable, disable, finish), 1 the HUD of mode 1
// over it with every page a flight on task has: flight-data lines,
// speed-to-fly bar with the final glide, navigation line, control
// indicator, wind indicator, frame rate and a message; 2 mode 2: info bar
// and wind indicator. The second argument gives the aircraft a piston
// engine, whose switches add fourteen texts to the control indicator. The
// difference to the bare pass is the HUD's share; BM_HUDShare measures it
// with the two frames alternating. Time: per frame (real
// time, the drawing is llvmpipe's threads; CPU time is the main thread's).

#include <GL/gl.h>

#include <string>

#include <benchmark/benchmark.h>

#include "BenchOverlay.h"
#include "BenchPairs.h"
#include "FakeFlightView.h"
#include "VskAircraft.h"
#include "VskAircraftControls.h"
#include "engines/VskCombustionEngine.h"
#include "hud/VskHUD.h"
#include "task/VskTask.h"

namespace {

constexpr int width = vtbench::OverlayBench::width, height = vtbench::OverlayBench::height;

// The flight the HUD shows: on task, with controls and, if asked, a
// piston engine.
struct HUDFlight {
    vttest::FakeFlightView view;
    VskAircraft aircraft;
    VskHUD hud;

    explicit HUDFlight(bool engine) {
        view.options_.screen_width = width;
        view.options_.screen_height = height;
        view.options_.debug_mode = true;
        aircraft.alt_ = 1234.5;
        aircraft.tas_ = 31.0;
        aircraft.v_abs_ = 28.0;
        aircraft.v_ned_ = AmxVector3d(20.0, 19.0, 0.0);
        aircraft.pilot_name_ = "Bench Pilot";
        aircraft.comp_id_ = "BP";
        aircraft.controls_ = new VskAircraftControls;
        aircraft.controls_->ailerons_ = 0.3;
        aircraft.controls_->open_water_valves_ = 2;
        if (engine) aircraft.engine_ = new VskCombustionEngine;
        aircraft.task_ = new VskTask;
        VskTask& task = *aircraft.task_;
        task.tps_.resize(3);
        task.tps_[1].name = "Turnpoint";
        task.curr_tp_ = 1;
        task.bearing_to_tp_ = 80.0;
        task.dist_to_tp_ = 23000.0;
        task.dist_achieved_ = 12000.0;
        task.speed_ = 92.5;
        view.addAircraft(&aircraft);
        view.curr_cam_ = &view.spot_cam_;
    }
    bool initialize(int mode) {
        if (!hud.initialize(view.options_)) return false;
        hud.hud_mode_ = mode != 0 ? mode : 1;
        hud.addMessage("Screen shot saved", 0.0, 0);
        return true;
    }
    // The overlay pass, with the HUD drawn or not.
    void frame(vtbench::OverlayBench& bench, bool draw) {
        bench.bareFrame([&] {
            hud.enable();
            if (draw) hud.redraw(view);
            hud.disable();
        });
    }
};

void BM_HUDOverlay(benchmark::State& state) {
    int const mode = static_cast<int>(state.range(0));
    vtbench::OverlayBench bench(state, vtbench::OverlayBench::NO_STYLE);
    if (!bench.ready()) return;
    HUDFlight flight(state.range(1) != 0);
    if (!flight.initialize(mode)) {
        state.SkipWithError("no fonts");
        return;
    }
    bench.run(state, [&] { flight.frame(bench, mode != 0); });
}

// The same frames alternating with the bare pass in one run: the share
// as hud_extra_ms.
void BM_HUDShare(benchmark::State& state) {
    vtbench::OverlayBench bench(state, vtbench::OverlayBench::NO_STYLE);
    if (!bench.ready()) return;
    HUDFlight flight(state.range(1) != 0);
    if (!flight.initialize(static_cast<int>(state.range(0)))) {
        state.SkipWithError("no fonts");
        return;
    }
    vtbench::runPairs(state, "hud", [&](bool with) { flight.frame(bench, with); });
}

}  // namespace

BENCHMARK(BM_HUDOverlay)
    ->ArgNames({"hud", "engine"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({2, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_HUDShare)
    ->ArgNames({"hud", "engine"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
