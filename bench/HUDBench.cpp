// The HUD's share of a 1024 x 768 frame on llvmpipe. Argument 0 runs the
// bare overlay pass (clear, enable, disable, finish), 1 the HUD of mode 1
// over it: the flight-data lines, the frame rate and a message. The
// difference is the HUD's share. Time: per frame (real time, the drawing is
// llvmpipe's threads).

#include <GL/gl.h>

#include <string>

#include <benchmark/benchmark.h>

#include "BenchDataDir.h"
#include "BenchGL.h"
#include "FakeFlightView.h"
#include "NyxContext.h"
#include "NyxFontManager.h"
#include "NyxGL.h"
#include "VskAircraft.h"
#include "VskDataDir.h"
#include "hud/VskHUD.h"

namespace {

constexpr int width = 1024, height = 768;

void BM_HUDOverlay(benchmark::State& state) {
    bool const hud_on = state.range(0) != 0;
    vtbench::BenchGL gl(width, height);
    if (!gl.ok()) {
        state.SkipWithError("no GL context");
        return;
    }
    NyxGL::initExtensions();
    vtbench::DataDirScope data(VT_TREE_DATA_DIR);
    {
        NyxContext context;
        context.makeCurrent();
        vttest::FakeFlightView view;
        view.options_.screen_width = width;
        view.options_.screen_height = height;
        view.options_.debug_mode = true;
        VskAircraft aircraft;
        aircraft.alt_ = 1234.5;
        aircraft.tas_ = 31.0;
        aircraft.v_abs_ = 28.0;
        view.addAircraft(&aircraft);
        VskHUD hud;
        if (!hud.initialize(view.options_)) {
            state.SkipWithError("no fonts");
            return;
        }
        hud.addMessage("Screen shot saved", 0.0, 0);
        glViewport(0, 0, width, height);
        auto frame = [&] {
            glClearColor(0.4f, 0.5f, 0.7f, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            hud.enable();
            if (hud_on) hud.redraw(view);
            hud.disable();
            glFinish();
        };
        for (int i = 0; i < 3; ++i) frame();
        for (auto _ : state) frame();
    }
    NyxFontManager::cleanup();
}

}  // namespace

BENCHMARK(BM_HUDOverlay)->ArgName("hud")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
