#pragma once
// Cockpit set-ups that several benchmarks measure on: the four gauges of
// the demo panel on their generated models, and the pilot's view of the
// generated cockpit at 1024 x 768 that the glass screens are timed in.

#include <GL/gl.h>

#include <array>
#include <chrono>
#include <string>

#include <benchmark/benchmark.h>

#include "BenchGL.h"
#include "BenchPairs.h"
#include "KbxRef.h"
#include "NyxCamera.h"
#include "NyxDemoModels.h"
#include "NyxGL.h"
#include "NyxScene.h"
#include "gauges/VskAirspeedInd.h"
#include "gauges/VskAltimeter.h"
#include "gauges/VskGMeter.h"
#include "gauges/VskVariometer.h"

namespace vtbench {

// Airspeed indicator, altimeter, variometer and g-meter with the demo
// panel's dial tables, 0.08 m across, at the four positions given.
struct FourGauges {
    KbxRef<VskAirspeedInd> asi;
    KbxRef<VskAltimeter> alt;
    KbxRef<VskVariometer> vario;
    KbxRef<VskGMeter> g;

    // dir holds the models (ending in "/"); false when one does not load.
    bool load(NyxScene* scene, std::string const& dir, std::array<AmxPoint3f, 4> const& pos) {
        asi = new VskAirspeedInd(scene);
        alt = new VskAltimeter(scene);
        vario = new VskVariometer(scene);
        g = new VskGMeter(scene);
        double const w = 0.08;
        return asi->initialize((dir + "airspeed.nyx").c_str(), pos[0], w, w, {0, 250}, {0, 300}, 0, 250) &&
               alt->initialize((dir + "altimeter.nyx").c_str(), pos[1], w, w) &&
               vario->initialize((dir + "variometer.nyx").c_str(), pos[2], w, w, {-5, 5}, {-260, 80}, -5, 5) &&
               g->initialize((dir + "gmeter.nyx").c_str(), pos[3], w, w, {-4, 8}, {-150, 150}, -5, 5);
    }
    std::array<VskInstrument*, 4> all() const { return {asi.get(), alt.get(), vario.get(), g.get()}; }
};

// The generated cockpit seen from the pilot's seat, in a scene current on
// a context of its own. Instruments made after it go before it.
class GlassCockpit {
public:
    static constexpr int width = 1024, height = 768;

    GlassCockpit() {
        if (!gl_.ok()) return;
        NyxGL::initExtensions();
        scene_.context_.makeCurrent();
        scene_.texture_manager_.setGLThread();
        scene_.root_->addChild(NyxDemoModels::gliderCockpit(&scene_).get());
        cam_ = new NyxCamera;
        cam_->viewport_ = {0, 0, width, height};
        cam_->setPerspective(50, double(width) / height, 0.05, 100);
        cam_->setLookAt(AmxPoint3f(0.2f, 0, -0.62f), AmxPoint3f(0.9f, 0, -0.46f), AmxVector3f(0, 0, -1));
    }
    GlassCockpit(GlassCockpit const&) = delete;
    GlassCockpit& operator=(GlassCockpit const&) = delete;

    bool ok() const { return gl_.ok(); }
    NyxScene& scene() { return scene_; }

    // update(), then the frame cleared, drawn and finished: its real time
    // in seconds, the update's included.
    template <class Update>
    double frame(Update&& update) {
        auto const start = std::chrono::steady_clock::now();
        update();
        glViewport(0, 0, width, height);
        glClearColor(0.4f, 0.6f, 0.9f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene_.redraw(cam_.get());
        glFinish();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

private:
    BenchGL gl_{width, height};
    NyxScene scene_;
    KbxRef<NyxCamera> cam_;
};

}  // namespace vtbench
