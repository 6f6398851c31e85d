// Frames of 100 cumulus clouds from the demo templates on llvmpipe, ahead
// of the eye from 2 km to 20 km, drawn by the scene's render traversal
// under the cloud group: once all as particles, once all as impostors
// (the pre-render pass checks the pictures of the visible clouds first;
// after the first frame they are reused), and once as impostors rendered again
// every frame, the worst case of a turning view, once all of them and once
// within the flight's budget a frame. Time: per frame (real
// time, the drawing is llvmpipe's threads); counters: the clouds and their
// particles, and per frame the clouds drawn as particles, the particles
// and the impostors drawn.
//
// The flight path draws the same field at 1024 x 768 as the flight does:
// the eye glides north at 30 m/s in S-turns of +-25 degrees, 30 frames a
// second, and the pre-render pass renews pictures within the flight's
// budget (all of them in the untimed first frame); counters: pictures
// renewed per frame, on average and at most, and their pixels at most.
//
// The two circling paths thermal 120 m under the origin of a cloud 4 km
// in, one 20-s turn of 150 m radius in 600 frames: that cloud drawn as
// particles, its neighbours (530 m and more away) crossing between
// particles and pictures and needing new pictures as the eye swings round
// them: once
// with the old rule of ten pictures a frame, once with the flight's pixel
// budget. Counters: as the flight's, and the 99th percentile and the worst
// of the frame times.
//
// VT_CLOUD_SHOT=<prefix> writes the last frame of each path to
// <prefix>-<path>.png.
//
// On the benchmarks' hidden GL window (BenchGL.h), 512 x 512 unless said.

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchGL.h"
#include "NyxCamera.h"
#include "NyxGL.h"
#include "NyxScene.h"
#include "VskCloud.h"
#include "VskCloudGroup.h"
#include "VskDataDir.h"
#include "VskPreRenderVisitor.h"

namespace {

using vtbench::column;

constexpr int window = 512;
constexpr int rows = 10;
constexpr int columns = 10;
constexpr double lat0 = 47.0, lon0 = 8.0;
constexpr double m_per_deg = 6378000.0 * M_PI / 180;

std::string const demo_data = VT_SOURCE_DIR "/data";

enum Path { PARTICLES, IMPOSTORS, RENEWED_IMPOSTORS, FLIGHT, CIRCLING_TEN, CIRCLING_BUDGET, RENEWED_BUDGET };

void BM_CloudFrame(benchmark::State& state) {
    Path const path = static_cast<Path>(state.range(0));
    bool const circling = path == CIRCLING_TEN || path == CIRCLING_BUDGET;
    bool const moving = path == FLIGHT || circling;
    int const width = moving ? 1024 : window, height = moving ? 768 : window;
    vtbench::BenchGL gl(width, height);
    if (!gl.ok()) {
        state.SkipWithError("no GL context");
        return;
    }
    NyxGL::initExtensions();
    std::string const saved_dir = Vsk::data_dir;
    Vsk::data_dir = demo_data;
    {
        NyxScene scene;
        scene.context_.makeCurrent();
        srandom(1);
        KbxRef<VskCloudGroup> group = new VskCloudGroup(&scene);
        AmxPoint3d const origin(6378000.0 * std::cos(lat0 * M_PI / 180) * std::cos(lon0 * M_PI / 180),
                                6378000.0 * std::cos(lat0 * M_PI / 180) * std::sin(lon0 * M_PI / 180),
                                6378000.0 * std::sin(lat0 * M_PI / 180));
        if (!group->initialize(origin)) {
            Vsk::data_dir = saved_dir;
            state.SkipWithError("demo cloud data not found");
            return;
        }
        group->setLightDirection(AmxVector3f(-0.5f, -0.3f, -0.8f));  // the sun high in the south-west
        scene.root_->addChild(group.get());

        // The eye 500 m below the cloud bases, looking north along the
        // field; the field widens with distance to fill the view.
        std::vector<KbxRef<VskCloud>> clouds;
        double const cos_lat = std::cos(lat0 * M_PI / 180);
        for (int k = 0; k < rows; ++k)
            for (int j = 0; j < columns; ++j) {
                double const north = 2000.0 + 2000.0 * k;
                double const east = (j - 4.5) / 4.5 * 0.6 * north;
                KbxRef<NyxTransform> t = new NyxTransform(&scene);
                VskCloud* cloud = group->createCloudIndex((j + 2 * k) % 4, lat0 + north / m_per_deg,
                                                          lon0 + east / (m_per_deg * cos_lat), 1500, t.get());
                if (!cloud) continue;
                clouds.push_back(cloud);
            }
        AmxTransform3f const eye = VskCloudGroup::placement(lat0, lon0, 1000, origin);
        AmxTransform3f const ahead = VskCloudGroup::placement(lat0 + 8000 / m_per_deg, lon0, 1800, origin);
        AmxVector3f const e = column(eye, 3), a = column(ahead, 3), up = -column(eye, 2);
        KbxRef<NyxCamera> camera = new NyxCamera;
        camera->viewport_ = {0, 0, width, height};
        camera->setPerspective(70, double(width) / height, 1, 40000);
        camera->setLookAt(e.x, e.y, e.z, a.x, a.y, a.z, up.x, up.y, up.z);
        // The glide: north and east of the start in metres, heading, time.
        AmxVector3f const north = column(eye, 0), east = column(eye, 1);
        double n = 0, ea = 0, t = 0;
        long renewed = 0, frames = 0, most = 0, most_texels = 0;
        std::vector<double> frame_ms;
        auto circle = [&] {
            double const dt = 1.0 / 30, radius = 150, turn = 20;
            double const a = 2 * M_PI * t / turn;
            t += dt;
            // Under the cloud of row 1, column 5.
            AmxVector3f const p = e + float(4000 + radius * std::sin(a)) * north +
                                  float(4000 * 0.6 / 9 + radius * std::cos(a)) * east + 380.0f * up;
            // Along the circle, 6 degrees up as above.
            AmxVector3f const d = float(std::cos(a)) * north - float(std::sin(a)) * east;
            AmxVector3f const q = p + 1000.0f * d + 100.0f * up;
            camera->setLookAt(p.x, p.y, p.z, q.x, q.y, q.z, up.x, up.y, up.z);
        };
        auto fly = [&] {
            double const dt = 1.0 / 30, speed = 30;
            double const heading = 25 * M_PI / 180 * std::sin(2 * M_PI * t / 60);
            n += speed * dt * std::cos(heading);
            ea += speed * dt * std::sin(heading);
            t += dt;
            AmxVector3f const p = e + float(n) * north + float(ea) * east;
            AmxVector3f const d = float(std::cos(heading)) * north + float(std::sin(heading)) * east;
            AmxVector3f const q = p + 1000.0f * d + 100.0f * up;  // 6 degrees up, as above
            camera->setLookAt(p.x, p.y, p.z, q.x, q.y, q.z, up.x, up.y, up.z);
        };

        long particles = 0;
        for (auto& cloud : clouds) {
            cloud->options_.impostor_dist = path == PARTICLES ? 1e9 : 0;
            particles += static_cast<long>(cloud->particles_.size());
        }
        bool first = true;
        auto frame = [&] {
            if (path == RENEWED_IMPOSTORS || path == RENEWED_BUDGET)
                for (auto& cloud : clouds) cloud->setDirty(true);
            if (path == FLIGHT && !first) fly();
            if (circling) circle();
            auto const start = std::chrono::steady_clock::now();
            if (path != PARTICLES) {
                camera->apply();
                VskPreRenderVisitor pre(camera.get(), moving && !first ? 10 : -1);
                if (!first && (path == FLIGHT || path == CIRCLING_BUDGET || path == RENEWED_BUDGET))
                    pre.impostor_texels_ = VskPreRenderVisitor::frame_texels;
                scene.root_->accept(pre);
                if (!first) {
                    renewed += pre.impostor_updates_;
                    most = std::max<long>(most, pre.impostor_updates_);
                    most_texels = std::max(most_texels, pre.impostor_texels_renewed_);
                    ++frames;
                }
            }
            first = false;
            glClearColor(0.45f, 0.6f, 0.85f, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            scene.redraw(camera.get());
            glFinish();
            if (!first) frame_ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        };
        frame();  // textures up, pictures made
        VskCloud::drawn_ = {};
        for (auto _ : state) frame();
        double const iterations = double(state.iterations());
        state.counters["particle_clouds"] = double(VskCloud::drawn_.particle_clouds) / iterations;
        state.counters["particles_drawn"] = double(VskCloud::drawn_.particles) / iterations;
        state.counters["impostors_drawn"] = double(VskCloud::drawn_.impostors) / iterations;
        state.counters["particles"] = double(particles);
        state.counters["clouds"] = double(clouds.size());
        if (moving || path == RENEWED_BUDGET) {
            state.counters["renewed"] = frames ? double(renewed) / double(frames) : 0.0;
            state.counters["renewed_max"] = double(most);
            state.counters["texels_max"] = double(most_texels);
        }
        if (circling && !frame_ms.empty()) {
            std::sort(frame_ms.begin(), frame_ms.end());
            size_t const rank = (frame_ms.size() * 99 + 99) / 100;  // nearest rank
            state.counters["p99_ms"] = frame_ms[std::min(rank, frame_ms.size()) - 1];
            state.counters["max_ms"] = frame_ms.back();
        }
        char const* const names[] = {"particles", "impostors", "renewed", "flight", "circling-ten", "circling-budget",
                                     "renewed-budget"};
        char const* const name = names[path];
        vtbench::saveShot("VT_CLOUD_SHOT", name, window, window);
        scene.root_->deleteChild(group.get());
    }
    Vsk::data_dir = saved_dir;
}

}  // namespace

BENCHMARK(BM_CloudFrame)->ArgName("path")->Arg(PARTICLES)->Arg(IMPOSTORS)->Arg(RENEWED_IMPOSTORS)->Arg(FLIGHT)
    ->Arg(RENEWED_BUDGET)->Unit(benchmark::kMillisecond)->UseRealTime();
// A whole turn each.
BENCHMARK(BM_CloudFrame)->ArgName("path")->Arg(CIRCLING_TEN)->Arg(CIRCLING_BUDGET)->Iterations(600)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
