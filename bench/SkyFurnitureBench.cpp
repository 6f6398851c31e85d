// The sky's furniture of a flight frame on llvmpipe at 1024 x 768: the sun
// sprite and the lens flare low ahead (as at 19:00 in June over the demo
// valley), the demo task's four markers with their labels, and four
// windsocks turned by the wind, drawn by the scene's render traversal as
// the flight draws them. The argument picks the items: 1 the sun, 2 the
// flare, 4 the task markers, 8 the windsocks; 0 draws the empty frame
// (clear and traversal), 15 everything. The difference to 0 is an item's
// share of the frame. Time: per frame, real and the process's CPU time (the
// drawing is llvmpipe's threads: CPU time counts them, and waits less for
// other programs than real time). Run it with LP_NUM_THREADS=2 beside
// glxgears.
//
// VT_SKY_SHOT=<prefix> writes the last frame of each run to
// <prefix>-<items>.png.

#include <GL/gl.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchGL.h"
#include "NyxCamera.h"
#include "NyxGL.h"
#include "NyxLensFlare.h"
#include "NyxScene.h"
#include "NyxTransform.h"
#include "NyxWindsock.h"
#include "TzxGeo.h"
#include "TzxTerrain.h"
#include "TzxTools.h"
#include "VskAtmosphere.h"
#include "VskCloudGroup.h"
#include "VskDataDir.h"
#include "VskSituation.h"
#include "setup/VskSkySetup.h"
#include "VskSun.h"
#include "VskTaskGfx.h"
#include "VskTileModel.h"
#include "task/VskTask.h"

namespace {

using vtbench::column;

constexpr int width = 1024, height = 768;
constexpr double lat0 = 44.245, lon0 = 5.9;  // the demo flight's start
constexpr double m_per_deg = Tzx::earth_radius * M_PI / 180;

// The runnable tree's data: the demo data with the fonts.
std::string const demo_data = VT_TREE_DATA_DIR;


class Wind : public VskWindSource {
public:
    VskAtmosphere const* windAtmosphere() const override { return &air_; }
    double frameTime() const override { return 0.02; }
    VskAtmosphere air_{nullptr, VskGeoBounds{lat0 - 1, lon0 - 1, lat0 + 1, lon0 + 1}, nullptr};
};

void BM_SkyFurniture(benchmark::State& state) {
    int const items = static_cast<int>(state.range(0));
    vtbench::BenchGL gl(width, height);
    if (!gl.ok()) {
        state.SkipWithError("no GL context");
        return;
    }
    NyxGL::initExtensions();
    std::string const saved_dir = Vsk::data_dir;
    Vsk::data_dir = demo_data;
    AmxPoint3d const saved_origin = TzxTerrain::curr_origin_;
    {
        NyxScene scene;
        scene.context_.makeCurrent();
        // The eye 700 m up, heading 297 degrees towards the evening sun,
        // 6 degrees up; the floating origin at the eye as in the flight.
        AmxPoint3d const origin = TzxTools::geoToXYZ(lat0, lon0, 0);
        TzxTerrain::curr_origin_ = origin;
        AmxTransform3f const local = VskCloudGroup::placement(lat0, lon0, 700, origin);
        double const heading = 297 * M_PI / 180, elevation = 6 * M_PI / 180;
        AmxVector3f const sun(float(std::cos(heading) * std::cos(elevation)),
                              float(std::sin(heading) * std::cos(elevation)), float(-std::sin(elevation)));
        AmxVector3f const north = column(local, 0), east = column(local, 1), down = column(local, 2);
        AmxVector3f const e = column(local, 3);
        float const ch = float(std::cos(heading)), sh = float(std::sin(heading));
        AmxVector3f const ahead = e + 1000.0f * (ch * north + sh * east) + 100.0f * down;
        KbxRef<NyxCamera> camera = new NyxCamera;
        camera->viewport_ = {0, 0, width, height};
        camera->setPerspective(60, double(width) / height, 1, 40000);
        camera->setLookAt(e.x, e.y, e.z, ahead.x, ahead.y, ahead.z, -down.x, -down.y, -down.z);

        // The sky's frame: the local axes at the eye.
        KbxRef<NyxTransform> sky = new NyxTransform(&scene);
        sky->setTransMatrix(local);
        scene.root_->addChild(sky.get());
        KbxRef<VskTaskGfx> task_gfx = new VskTaskGfx(&scene);
        VskTask task;
        struct P {
            double lat, lon;
            int oz;
            double radius;
        } const points[] = {{44.2, 5.9, 0, 1000}, {44.27, 5.8, 1, 500}, {44.31, 6.0, 1, 500}, {44.2, 5.9, 2, 1000}};
        for (P const& p : points) {
            VskTaskPoint tp;
            tp.latitude = p.lat;
            tp.longitude = p.lon;
            tp.oz = p.oz;
            tp.radius = p.radius;
            task.tps_.push_back(tp);
        }
        Wind wind;
        {
            VskSituation stn;
            stn.max_num_thermals = 0;
            stn.max_num_sink = 0;
            stn.wind_layers.push_back({0.0, 0.0, 8.0});
            wind.air_.initialize(stn);
        }
        std::vector<KbxRef<VskTileModel>> socks;
        KbxRef<VskSun> sun_sprite;
        KbxRef<NyxLensFlare> flare;
        if (items & 1) {
            sun_sprite = new VskSun(&scene);
            if (!sun_sprite->init((demo_data + "/textures/sun.tif").c_str(), 18900, 8000)) {
                state.SkipWithError("sky textures not found");
                return;
            }
            sun_sprite->update(sun, VskSun::spriteColor(NyxColor4f(0.9f, 0.55f, 0.3f, 1)));
            sky->addChild(sun_sprite.get());
        }
        if (items & 2) {
            flare = Vsk::makeLensFlare(&scene, demo_data);
            flare->light_position_ = AmxPoint3f(4900 * sun.x, 4900 * sun.y, 4900 * sun.z);
            NyxColor4f const c = Vsk::flareColor(VskSun::spriteColor(NyxColor4f(0.9f, 0.55f, 0.3f, 1)), 1.0f);
            for (int i = 0; i < 4; ++i) flare->color_[i] = c[i];
            sky->addChild(flare.get());
        }
        if (items & 4) {
            task_gfx->setTask(&task);
            scene.root_->addChild(task_gfx.get());
        }
        if (items & 8) {
            // Four windsocks 2 km ahead, 20 m apart.
            for (int k = 0; k < 4; ++k) {
                double const d = 2000.0, side = (k - 1.5) * 20.0;
                double const n = d * std::cos(heading) - side * std::sin(heading);
                double const ea = d * std::sin(heading) + side * std::cos(heading);
                double const east_deg = ea / (m_per_deg * std::cos(lat0 * M_PI / 180));
                AmxPoint3d const p = TzxTools::geoToXYZ(lat0 + n / m_per_deg, lon0 + east_deg, 0);
                socks.push_back(new VskTileModel(p, NyxWindsock::windsock(&scene).get(), &wind));
            }
        }
        long frame_no = 0;
        // Kept out of line: a profiler's count per frame.
        auto frame = [&]() __attribute__((noinline)) {
            glClearColor(0.45f, 0.6f, 0.85f, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            scene.redraw(camera.get());
            ++frame_no;
            for (auto const& s : socks) s->render(*camera, camera->view_matrix_, origin, frame_no);
            glFinish();
        };
        // Textures up, shaders compiled: apart from the frames measured.
        [&]() __attribute__((noinline)) { for (int k = 0; k < 3; ++k) frame(); }();
        for (auto _ : state) frame();
        state.counters["markers"] = items & 4 ? double(task.tps_.size()) : 0;
        state.counters["windsocks"] = double(socks.size());
        vtbench::saveShot("VT_SKY_SHOT", std::to_string(items).c_str(), width, height);
        socks.clear();
        scene.root_->deleteChild(sky.get());
        if (items & 4) scene.root_->deleteChild(task_gfx.get());
    }
    TzxTerrain::curr_origin_ = saved_origin;
    Vsk::data_dir = saved_dir;
}

BENCHMARK(BM_SkyFurniture)
    ->ArgName("items")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(15)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace
