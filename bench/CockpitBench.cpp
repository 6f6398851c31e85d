// The cockpit pass's share of a flight frame at 1024 x 768: the demo
// glider's cockpit (the generated model: tub, seat, panel with four gauges,
// stick and canopy on their animation nodes) seen from the pilot's eye, its
// controls moving every frame, drawn over the depth-cleared frame as the
// flight draws it (argument 1), beside the same frame without the pass (0).
// The difference is the pass's share, in real time and in the CPU time of
// the whole process (llvmpipe's threads count); run with LP_NUM_THREADS=2.

#include <GL/gl.h>

#include <cmath>
#include <string>

#include <benchmark/benchmark.h>

#include "BenchCockpit.h"
#include "BenchDataDir.h"
#include "BenchGL.h"
#include "KbxRef.h"
#include "NyxCamera.h"
#include "NyxDemoModels.h"
#include "NyxGL.h"
#include "NyxScene.h"
#include "NyxTransform.h"
#include "VskAircraft.h"
#include "VskAircraftControls.h"
#include "VskAircraftVisual.h"
#include "panel/VskInstrumentPanel.h"

namespace {

void BM_CockpitPass(benchmark::State& state) {
    bool const pass = state.range(0) != 0;
    int const width = 1024, height = 768;
    vtbench::BenchGL gl(width, height);
    if (!gl.ok()) {
        state.SkipWithError("no GL context");
        return;
    }
    NyxGL::initExtensions();
    vtbench::DataDirScope data(VT_TREE_DATA_DIR);
    std::string const dir = std::string(VT_TREE_DATA_DIR) + "/instruments/";
    NyxScene scene;
    scene.context_.makeCurrent();
    scene.texture_manager_.setGLThread();

    VskAircraft aircraft;
    aircraft.controls_ = new VskAircraftControls;
    // As the builder places it: the model 1.55 m ahead of the reference
    // point, the whole moved by the eye's offset (1.4, 0, -0.55).
    KbxRef<NyxTransform> placed = new NyxTransform(&scene);
    AmxTransform3f t;
    t.setTranslate(1.55f, 0.0f, 0.0f);
    placed->setTransMatrix(t);
    placed->addChild(NyxDemoModels::gliderCockpit(&scene).get());
    VskAircraftVisual cockpit;
    if (!cockpit.initialize(placed.get(), aircraft)) {
        state.SkipWithError("cockpit did not initialize");
        return;
    }
    AmxTransform3f eye;
    eye.setTranslate(-1.4f, 0.0f, 0.55f);
    cockpit.root_->setTransMatrix(eye);

    KbxRef<VskInstrumentPanel> panel = new VskInstrumentPanel(&scene);
    vtbench::FourGauges gauges;
    float const x = 0.9f;
    if (!gauges.load(&scene, dir, {{{x, -0.1f, -0.52f}, {x, 0, -0.52f}, {x, 0.1f, -0.52f}, {x, 0.2f, -0.52f}}})) {
        state.SkipWithError("gauge models did not load (build the runnable tree first)");
        return;
    }
    for (VskInstrument* i : gauges.all()) panel->addChild(i);
    cockpit.setInstrumentPanel(panel.get());
    scene.root_->addChild(cockpit.root_.get());
    if (cockpit.root_->bsphere_dirty_) cockpit.root_->recalcBSphere();

    KbxRef<NyxCamera> cam = new NyxCamera;
    cam->viewport_ = {0, 0, width, height};
    cam->setPerspective(50, double(width) / height, 0.01, cockpit.root_->bs_radius_ + 1.0);
    cam->setLookAt(AmxPoint3f(0, 0, 0), AmxPoint3f(1, 0, 0), AmxVector3f(0, 0, -1));
    int n = 0;
    auto frame = [&] {
        glViewport(0, 0, width, height);
        glClearColor(0.4f, 0.6f, 0.9f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (pass) {
            // The stick stirred and the canopy's nodes stepped, as in flight.
            double const s = std::sin(0.05 * ++n);
            aircraft.controls_->elevator_ = 0.3 * s;
            aircraft.controls_->ailerons_ = 0.5 * s;
            cockpit.updateControls(aircraft);
            cockpit.updateAnimations(0.03);
            glClear(GL_DEPTH_BUFFER_BIT);
            scene.redraw(cam.get(), scene.root_.get());
        }
        glFinish();
    };
    for (int i = 0; i < 3; ++i) frame();  // textures loaded and bound
    for (auto _ : state) frame();
    scene.root_->deleteChild(cockpit.root_.get());
}

}  // namespace

BENCHMARK(BM_CockpitPass)
    ->ArgName("pass")
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
