// The cockpit pass's share of a flight frame at 1024 x 768: the demo
// glider's cockpit (the generated model: tub, seat, panel with four gauges,
// stick and canopy on their animation nodes) seen from the pilot's eye, its
// controls moving every frame, drawn over the depth-cleared frame as the
// flight draws it (argument 1), beside the same frame without the pass (0).
// The difference is the pass's share, in real time and in the CPU time of
// the whole process (llvmpipe's threads count); run with LP_NUM_THREADS=2.
// BM_CockpitShare: the same share with the two frames alternating in one
// run.

#include <GL/gl.h>

#include <cmath>
#include <string>

#include <benchmark/benchmark.h>

#include "BenchCockpit.h"
#include "BenchDataDir.h"
#include "BenchGL.h"
#include "BenchPairs.h"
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

// The demo cockpit with its panel in a scene current on a context of its
// own, and the pilot's camera.
class CockpitScene {
public:
    static constexpr int width = 1024, height = 768;

    CockpitScene() : data_(VT_TREE_DATA_DIR) {
        if (!gl_.ok()) return;
        NyxGL::initExtensions();
        scene_.context_.makeCurrent();
        scene_.texture_manager_.setGLThread();
        aircraft_.controls_ = new VskAircraftControls;
    }
    ~CockpitScene() {
        if (cockpit_.root_) scene_.root_->deleteChild(cockpit_.root_.get());
    }
    CockpitScene(CockpitScene const&) = delete;
    CockpitScene& operator=(CockpitScene const&) = delete;

    bool ok() const { return gl_.ok(); }

    // The reason when the cockpit or a gauge does not load.
    char const* load() {
        std::string const dir = std::string(VT_TREE_DATA_DIR) + "/instruments/";
        // As the builder places it: the model 1.55 m ahead of the reference
        // point, the whole moved by the eye's offset (1.4, 0, -0.55).
        KbxRef<NyxTransform> placed = new NyxTransform(&scene_);
        AmxTransform3f t;
        t.setTranslate(1.55f, 0.0f, 0.0f);
        placed->setTransMatrix(t);
        placed->addChild(NyxDemoModels::gliderCockpit(&scene_).get());
        if (!cockpit_.initialize(placed.get(), aircraft_)) return "cockpit did not initialize";
        AmxTransform3f eye;
        eye.setTranslate(-1.4f, 0.0f, 0.55f);
        cockpit_.root_->setTransMatrix(eye);

        panel_ = new VskInstrumentPanel(&scene_);
        float const x = 0.9f;
        if (!gauges_.load(&scene_, dir, {{{x, -0.1f, -0.52f}, {x, 0, -0.52f}, {x, 0.1f, -0.52f}, {x, 0.2f, -0.52f}}}))
            return "gauge models did not load (build the runnable tree first)";
        for (VskInstrument* i : gauges_.all()) panel_->addChild(i);
        cockpit_.setInstrumentPanel(panel_.get());
        scene_.root_->addChild(cockpit_.root_.get());
        if (cockpit_.root_->bsphere_dirty_) cockpit_.root_->recalcBSphere();

        cam_ = new NyxCamera;
        cam_->viewport_ = {0, 0, width, height};
        cam_->setPerspective(50, double(width) / height, 0.01, cockpit_.root_->bs_radius_ + 1.0);
        cam_->setLookAt(AmxPoint3f(0, 0, 0), AmxPoint3f(1, 0, 0), AmxVector3f(0, 0, -1));
        return nullptr;
    }
    // The cleared frame, with the cockpit pass or without, finished.
    void frame(bool pass) {
        glViewport(0, 0, width, height);
        glClearColor(0.4f, 0.6f, 0.9f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (pass) {
            // The stick stirred and the canopy's nodes stepped, as in flight.
            double const s = std::sin(0.05 * ++n_);
            aircraft_.controls_->elevator_ = 0.3 * s;
            aircraft_.controls_->ailerons_ = 0.5 * s;
            cockpit_.updateControls(aircraft_);
            cockpit_.updateAnimations(0.03);
            glClear(GL_DEPTH_BUFFER_BIT);
            scene_.redraw(cam_.get(), scene_.root_.get());
        }
        glFinish();
    }

private:
    vtbench::BenchGL gl_{width, height};
    vtbench::DataDirScope data_;
    NyxScene scene_;
    VskAircraft aircraft_;
    VskAircraftVisual cockpit_;
    KbxRef<VskInstrumentPanel> panel_;
    vtbench::FourGauges gauges_;
    KbxRef<NyxCamera> cam_;
    int n_ = 0;
};

// The scene made and loaded, else the benchmark skipped with the reason.
bool ready(CockpitScene& cockpit, benchmark::State& state) {
    if (!cockpit.ok()) {
        state.SkipWithError("no GL context");
        return false;
    }
    if (char const* error = cockpit.load()) {
        state.SkipWithError(error);
        return false;
    }
    return true;
}

void BM_CockpitPass(benchmark::State& state) {
    bool const pass = state.range(0) != 0;
    CockpitScene cockpit;
    if (!ready(cockpit, state)) return;
    for (int i = 0; i < 3; ++i) cockpit.frame(pass);  // textures loaded and bound
    for (auto _ : state) cockpit.frame(pass);
}

// The pass's frames alternating with the bare frame in one run. The base
// frame leaves out the controls' and animations' steps with the drawing,
// as the bare run does: they step by frame, not by clock, so the pass
// frames see the same sequence as the pass's own run.
void BM_CockpitShare(benchmark::State& state) {
    CockpitScene cockpit;
    if (!ready(cockpit, state)) return;
    vtbench::runPairs(state, "cockpit", [&](bool with) { cockpit.frame(with); });
}

}  // namespace

BENCHMARK(BM_CockpitPass)
    ->ArgName("pass")
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_CockpitShare)->Unit(benchmark::kMillisecond)->UseManualTime();
