// What the 3-D view draws over the aircraft on llvmpipe at 1024 x 768:
// the labels and 600-s track ribbons of 20 aircraft, and the water spray
// of 10 000 particles, updated and drawn each frame (topped up to 10 000,
// as a dumping glider keeps emitting), seen from 40 m behind the fleet's
// nearest aircraft. The argument picks the items: 1 the ribbons, 2 the
// labels, 4 the spray; 0 draws the empty frame (clear and traversal). The difference to 0 is an item's share of the
// frame. Time per frame, real and the process's CPU time (llvmpipe's threads count). Run it with LP_NUM_THREADS=2
// beside glxgears.
//
// VT_OVERLAY_SHOT=<prefix> writes the last frame of each run to
// <prefix>-<items>.png.

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchGL.h"
#include "NyxCamera.h"
#include "NyxFont.h"
#include "NyxGL.h"
#include "NyxScene.h"
#include "NyxTransform.h"
#include "TzxTerrain.h"
#include "VskAircraft.h"
#include "VskAircraftLabel.h"
#include "VskOptions.h"
#include "VskParticleSystem.h"
#include "VskTrackRibbon.h"

namespace {

constexpr int width = 1024, height = 768;
constexpr double R = 6378000.0;
constexpr int fleet = 20;

// Over 0 N 0 E at 1000 m: x up, y east, z north, all relative to origin.
AmxPoint3d const origin(R + 1000.0, 0.0, 0.0);

void BM_AircraftOverlays(benchmark::State& state) {
    int const items = static_cast<int>(state.range(0));
    vtbench::BenchGL gl(width, height);
    if (!gl.ok()) {
        state.SkipWithError("no GL context");
        return;
    }
    NyxGL::initExtensions();
    AmxPoint3d const saved_origin = TzxTerrain::curr_origin_;
    int const saved_mode = VskAircraftLabel::labelMode;
    {
        NyxScene scene;
        scene.context_.makeCurrent();
        TzxTerrain::curr_origin_ = origin;
        KbxRef<NyxCamera> camera = new NyxCamera;
        camera->viewport_ = {0, 0, width, height};
        camera->setPerspective(60, double(width) / height, 1, 40000);
        // 40 m behind and 10 m above the nearest aircraft, looking east
        // along the tracks.
        camera->setLookAt(40, 2960, 0, 30, 3500, 150, 1, 0, 0);

        VskOptions options;
        VskAircraftLabel::labelMode = 1;
        KbxRef<NyxFont> font = new NyxFont(VT_TREE_DATA_DIR "/fonts/arial.ttf", 12, NyxFont::TEXTURE);
        std::vector<std::unique_ptr<VskAircraft>> aircraft;
        std::vector<KbxRef<VskTrackRibbon>> ribbons;
        std::vector<KbxRef<NyxTransform>> labels;
        if (items & 3) {
            // 20 aircraft 30 m apart flying east at 5 m/s for 600 s, a fix
            // every 2 s: 300 samples each, slightly climbing, each 100 m
            // further ahead than the last.
            for (int k = 0; k < fleet; ++k) {
                auto a = std::make_unique<VskAircraft>();
                double const north = k * 30.0 / R * 180 / M_PI;
                for (int i = 0; i < 300; ++i) {
                    VskFix f;
                    f.time = static_cast<float>(2 * i);
                    f.latitude = north;
                    f.longitude = (i * 10.0 + k * 100.0) / R * 180 / M_PI;
                    f.altitude = 1000.0 + 0.1 * i + k;
                    a->fixes_.push_back(f);
                }
                a->lat_ = north;
                a->lon_ = (3000.0 + k * 100.0) / R * 180 / M_PI;
                a->alt_ = 1030.0 + k;
                a->pilot_name_ = "Pilot " + std::to_string(k);
                a->comp_id_ = "C" + std::to_string(k);
                KbxRef<VskTrackRibbon> ribbon = new VskTrackRibbon(&scene);
                ribbon->init(a.get(), 300, 0.0);
                ribbon->setColor(NyxColor4f(0.2f, 1.0f, 0.3f, 1.0f));
                ribbon->update(0, 600);
                if (items & 1) scene.root_->addChild(ribbon.get());
                ribbons.push_back(ribbon);
                auto* label = new VskAircraftLabel(&scene, font.get(), options);
                label->updateText(*a);
                AmxTransform3f at;
                at.setTranslate(30.0f + k, 3000.0f + 100.0f * k, static_cast<float>(k * 30.0));
                KbxRef<NyxTransform> place = new NyxTransform(&scene, at);
                place->addChild(label);
                if (items & 2) scene.root_->addChild(place.get());
                labels.push_back(place);
                aircraft.push_back(std::move(a));
            }
        }
        KbxRef<VskParticleSystem> spray;
        KbxRef<NyxTransform> spray_place;
        if (items & 4) {
            VskParticleTexture::initialize(&scene.texture_manager_, 32, 32);
            spray = new VskParticleSystem(&scene);
            // Behind the nearest aircraft, as seen from the spot view.
            spray->origin_ = AmxPoint3d(origin.x + 30.0, 3000.0, 0.0);
            AmxTransform3f at;
            at.setTranslate(30.0f, 3000.0f, 0.0f);
            spray_place = new NyxTransform(&scene, at);
            spray_place->addChild(spray.get());
            scene.root_->addChild(spray_place.get());
            srandom(54);
        }
        // The wing's trailing edge, 15 m either side of the fuselage.
        AmxPoint3d const tail_a(origin.x + 29.0, 2999.0, -15.0), tail_b(origin.x + 29.0, 2999.0, 15.0);
        // Kept out of line: a profiler's count per frame.
        auto frame = [&]() __attribute__((noinline)) {
            if (spray) {
                int const missing = 10000 - static_cast<int>(spray->particles_.size());
                spray->addParticles(missing, tail_a, tail_b, AmxVector3d(0, 20, 0));
                spray->update(0.02);
            }
            glClearColor(0.45f, 0.6f, 0.85f, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            if (items & 8) glEnable(GL_RASTERIZER_DISCARD);
            scene.redraw(camera.get());
            if (items & 8) glDisable(GL_RASTERIZER_DISCARD);
            glFinish();
        };
        // Textures up and the spray grown: apart from the frames measured.
        [&]() __attribute__((noinline)) {
            for (int k = 0; k < 50; ++k) frame();
        }
        ();
        for (auto _ : state) frame();
        // Fragments of one more frame, outside the measured ones.
        GLuint query = 0;
        glGenQueries(1, &query);
        glBeginQuery(GL_SAMPLES_PASSED, query);
        frame();
        glEndQuery(GL_SAMPLES_PASSED);
        GLuint fragments = 0;
        glGetQueryObjectuiv(query, GL_QUERY_RESULT, &fragments);
        glDeleteQueries(1, &query);
        state.counters["fragments"] = static_cast<double>(fragments);
        state.counters["ribbons"] = items & 1 ? static_cast<double>(ribbons.size()) : 0.0;
        state.counters["labels"] = items & 2 ? static_cast<double>(labels.size()) : 0.0;
        state.counters["particles"] = spray ? static_cast<double>(spray->particles_.size()) : 0.0;
        // The big particles' share, drawn at a smaller size (1: none).
        state.counters["division"] = spray ? spray->lastDivision() : 1;
        state.counters["reduced"] = spray ? static_cast<double>(spray->lastReduced()) : 0.0;
        vtbench::saveShot("VT_OVERLAY_SHOT", std::to_string(items).c_str(), width, height);
        VskParticleTexture::cleanup();
    }
    TzxTerrain::curr_origin_ = saved_origin;
    VskAircraftLabel::labelMode = saved_mode;
}

BENCHMARK(BM_AircraftOverlays)
    ->ArgName("items")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->Arg(9)
    ->Arg(10)
    ->Arg(11)
    ->Arg(12)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace
