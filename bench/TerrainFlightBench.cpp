// A scripted flight over the demo scenery (data/scenery/demo, built by
// tools/demo-scenery.sh), streamed as the simulator streams it: the terrain
// group prefetched around the start as the flight module does (50 km, 20 MB
// of tile data, 16 MB of textures), then frame after frame the viewpoint
// moves on east by a set distance at 300 m above the ground, the group is
// drawn (refine, one finished request taken over, tiles, textures and trees
// asked for) and the ground under the aircraft is asked for. Frames are
// paced to 30 a second so that the reader thread gets the time a flight
// gives it. Counted: the share of frames answered from a TIN tile, not from
// a coarser grid tile.
//
// BM_TerrainFlightAnswers/<cm a frame>/<prefetch>: 10000 is 100 m a frame
// (400 frames, 40 km); 278 is 300 km/h at 30 frames a second (600 frames,
// 1.7 km). Without the prefetch (0) the flight starts on a cold terrain and
// every tile it meets is streamed: the demo scenery is small enough for the
// prefetch to hold all of its TIN tiles at the levels a view needs.

#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>

#include "Amx.h"
#include "BenchGL.h"
#include "NyxCamera.h"
#include "NyxGL.h"
#include "NyxScene.h"
#include "TzxGeo.h"
#include "TzxSearchTriangle.h"
#include "TzxTerrain.h"
#include "TzxTerrainGroup.h"
#include "TzxTools.h"
#include "tiles/TzxTinTile.h"

namespace {

void BM_TerrainFlightAnswers(benchmark::State& state) {
    std::string const dir = VT_SOURCE_DIR "/data/scenery/demo";
    vtbench::BenchGL gl(256, 192);
    if (!std::filesystem::exists(dir + "/terrain.grd") || !gl.ok()) {
        state.SkipWithError(gl.ok() ? "demo scenery not built (tools/demo-scenery.sh)" : "no GL context");
        return;
    }
    NyxGL::initExtensions();
    Tzx::shader_dir = VT_SOURCE_DIR "/shaders";
    double const step = state.range(0) / 100.0;
    int const frames = step > 50.0 ? 400 : 600;
    int tin = 0, asked = 0;
    for (auto _ : state) {
        NyxScene scene;
        scene.texture_manager_.setGLThread();
        KbxRef<TzxTerrainGroup> group(new TzxTerrainGroup(&scene));
        group->initialize();
        if (group->addScenery(dir) < 1) {
            state.SkipWithError("demo scenery not opened");
            break;
        }
        scene.root_->addChild(group.get());
        // Held by reference: the render traversal keeps a reference to it.
        KbxRef<NyxCamera> cam(new NyxCamera);
        NyxCamera& camera = *cam;
        camera.viewport_ = {0, 0, 1024, 768};
        camera.setPerspective(55.0, 1024.0 / 768.0, 2.0, 120000.0);
        double const lat = (group->lat_min_ + group->lat_max_) / 2;
        double lon = group->lon_min_ + (group->lon_max_ - group->lon_min_) * 0.12;
        double const m_per_deg_lon = Amx::deg_to_rad * Tzx::earth_radius * std::cos(lat * Amx::deg_to_rad);
        TzxSearchTriangle ground(0.5f);
        double height = state.range(1) ? group->calcElevationGuaranteed(lat, lon, ground) : 1000.0;
        if (state.range(1)) group->prefetchArea(lat, lon, 20000000, 16000000, 50000.0, camera, nullptr);
        auto next = std::chrono::steady_clock::now();
        for (int f = 0; f < frames; ++f) {
            lon += step / m_per_deg_lon;
            AmxPoint3d const eye = TzxTools::geoToXYZ(lat, lon, height + 300.0);
            AmxPoint3d const ahead = TzxTools::geoToXYZ(lat, lon + 1000.0 / m_per_deg_lon, height + 250.0);
            AmxVector3d const up = eye - AmxPoint3d(0, 0, 0);
            TzxTerrain::curr_origin_ = eye;
            for (auto const& t : group->terrains_) t->invalidateBSphere();
            AmxVector3d const dir = ahead - eye;
            camera.setLookAt(AmxPoint3f(0, 0, 0), AmxPoint3f(float(dir.x), float(dir.y), float(dir.z)),
                             AmxVector3f(float(up.x), float(up.y), float(up.z)));
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            camera.apply();
            scene.redraw(&camera);
            TzxSearchTriangle tri(0.5f);
            if (group->findTriangle(lat, lon, tri)) {
                height = tri.height_;
                tin += dynamic_cast<TzxTinTile*>(tri.tile_.get()) != nullptr;
            }
            ++asked;
            glFinish();
            next += std::chrono::microseconds(33333);
            std::this_thread::sleep_until(next);
        }
        scene.root_->deleteChild(group.get());
    }
    TzxTerrain::curr_origin_ = AmxPoint3d(0, 0, 0);
    state.counters["tin_share"] = asked ? double(tin) / asked : 0.0;
    state.counters["frames"] = double(asked);
}
BENCHMARK(BM_TerrainFlightAnswers)
    ->Args({10000, 1})
    ->Args({278, 1})
    ->Args({10000, 0})
    ->Args({278, 0})
    ->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
