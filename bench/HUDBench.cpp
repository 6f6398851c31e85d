// The HUD's share of a 1024 x 768 frame on llvmpipe. Argument 0 runs the
// bare overlay pass (clear, enable, disable, finish), 1 the HUD of mode 1
// over it with every page a flight on task has: flight-data lines,
// speed-to-fly bar with the final glide, navigation line, control
// indicator, wind indicator, frame rate and a message; 2 mode 2: info bar
// and wind indicator. The second argument gives the aircraft a piston
// engine, whose switches add fourteen texts to the control indicator. The
// difference to the bare pass is the HUD's share. Time: per frame (real
// time, the drawing is llvmpipe's threads; CPU time is the main thread's).

#include <GL/gl.h>

#include <string>

#include <benchmark/benchmark.h>

#include "BenchOverlay.h"
#include "FakeFlightView.h"
#include "VskAircraft.h"
#include "VskAircraftControls.h"
#include "engines/VskCombustionEngine.h"
#include "hud/VskHUD.h"
#include "task/VskTask.h"

namespace {

constexpr int width = vtbench::OverlayBench::width, height = vtbench::OverlayBench::height;

void BM_HUDOverlay(benchmark::State& state) {
    int const mode = static_cast<int>(state.range(0));
    bool const hud_on = mode != 0;
    vtbench::OverlayBench bench(state, vtbench::OverlayBench::NO_STYLE);
    if (!bench.ready()) return;
    {
        vttest::FakeFlightView view;
        view.options_.screen_width = width;
        view.options_.screen_height = height;
        view.options_.debug_mode = true;
        VskAircraft aircraft;
        aircraft.alt_ = 1234.5;
        aircraft.tas_ = 31.0;
        aircraft.v_abs_ = 28.0;
        aircraft.v_ned_ = AmxVector3d(20.0, 19.0, 0.0);
        aircraft.pilot_name_ = "Bench Pilot";
        aircraft.comp_id_ = "BP";
        aircraft.controls_ = new VskAircraftControls;
        aircraft.controls_->ailerons_ = 0.3;
        aircraft.controls_->open_water_valves_ = 2;
        if (state.range(1) != 0) aircraft.engine_ = new VskCombustionEngine;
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
        VskHUD hud;
        if (!hud.initialize(view.options_)) {
            state.SkipWithError("no fonts");
            return;
        }
        hud.hud_mode_ = hud_on ? mode : 1;
        hud.addMessage("Screen shot saved", 0.0, 0);
        bench.run(state, [&] {
            bench.bareFrame([&] {
                hud.enable();
                if (hud_on) hud.redraw(view);
                hud.disable();
            });
        });
    }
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
