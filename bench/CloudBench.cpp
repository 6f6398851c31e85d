// Frames of 100 cumulus clouds from the demo templates on llvmpipe, ahead
// of the eye from 2 km to 20 km, drawn by the scene's render traversal
// under the cloud group: once all as particles, once all as impostors
// (the pre-render pass checks the pictures of the visible clouds first;
// after the first frame they are reused), and once as impostors rendered again
// every frame, the worst case of a turning view, once all of them and once
// within the flight's budget a frame. Time: per frame (real
// time, the drawing is llvmpipe's threads); counters: the clouds and their
// particles, and per frame the clouds drawn as particles, the particles
// and the impostors drawn, the pixels the particle clouds' squares cover
// and the clouds that went through the small target.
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
// The demo weather: the demo situation's thermals and their cumulus made
// by the atmosphere over level valley ground, 350 m under the cloud bases
// as the whole flight's glider, circling as above in 1024 x 768 with the
// flight's renewal limits while the weather clock runs (clouds grow and
// fade and need new pictures). Counters: as the circling paths' and the
// 50th percentile of the frame times; circling, also the 99th percentile
// of the frames that renewed no picture.
//
// The base path glides at 30 m/s 30 m under the base of the same cloud,
// in S-turns, from 700 m short of its centre to 100 m short: the eye
// passes under the cloud's edge with its particles overhead, the fill of
// a near cloud. Counters: as the circling paths'.
//
// The second argument, clouds 0, draws the same frames with the cloud
// group hidden (clear, traversal, pre-render pass): the frame's floor
// beside it, so the difference is the clouds' share.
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
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchCommon.h"
#include "BenchGL.h"
#include "NyxCamera.h"
#include "NyxGL.h"
#include "NyxScene.h"
#include "VskCloud.h"
#include "TzxGroundQuery.h"
#include "TzxSearchTriangle.h"
#include "TzxTools.h"
#include "VskAtmosphere.h"
#include "VskCloudGroup.h"
#include "VskDataDir.h"
#include "VskPreRenderVisitor.h"
#include "VskSituation.h"

namespace {

using vtbench::column;

constexpr int window = 512;
constexpr int rows = 10;
constexpr int columns = 10;
constexpr double lat0 = 47.0, lon0 = 8.0;
constexpr double m_per_deg = 6378000.0 * M_PI / 180;
// The demo scenery's centre, the demo flight's start and the whole flight's
// glider under the bases of the demo weather (2000 m over level ground).
constexpr double demo_lat = 44.2, demo_lon = 5.9, demo_start_lat = 44.245;
constexpr double demo_eye_alt = 1650;

std::string const demo_data = VT_SOURCE_DIR "/data";

enum Path { PARTICLES, IMPOSTORS, RENEWED_IMPOSTORS, FLIGHT, CIRCLING_TEN, CIRCLING_BUDGET, RENEWED_BUDGET, DEMO, BASE };

// The demo valley's floor, level, facing up: thermals are born where the
// sun shines on the ground.
class ValleyFloor : public TzxGroundQuery {
public:
    static constexpr double height = 600;
    bool findTriangle(double, double, TzxSearchTriangle& tri) const override {
        tri.height_ = height;
        tri.local_normal_ = AmxVector3d(0, 0, -1);
        tri.normal_dirty_ = false;
        return true;
    }
    double calcElevation(double, double, double) const override { return height; }
    bool intersectRay(AmxPoint3d const&, AmxVector3d const&, double, AmxPoint3d&) const override { return false; }
};

void BM_CloudFrame(benchmark::State& state) {
    Path const path = static_cast<Path>(state.range(0));
    bool const with_clouds = state.range(1) != 0;
    bool const demo = path == DEMO;
    bool const base = path == BASE;
    bool const circling = path == CIRCLING_TEN || path == CIRCLING_BUDGET || demo || base;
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
        // The demo weather's clouds hang from the scenery's centre as in the
        // flight; the field's from its own point.
        AmxPoint3d const origin =
            demo ? TzxTools::geoToXYZ(demo_lat, demo_lon, 0)
                 : AmxPoint3d(6378000.0 * std::cos(lat0 * M_PI / 180) * std::cos(lon0 * M_PI / 180),
                              6378000.0 * std::cos(lat0 * M_PI / 180) * std::sin(lon0 * M_PI / 180),
                              6378000.0 * std::sin(lat0 * M_PI / 180));
        if (!group->initialize(origin)) {
            Vsk::data_dir = saved_dir;
            state.SkipWithError("demo cloud data not found");
            return;
        }
        AmxVector3f const sun(-0.5f, -0.3f, -0.8f);  // high in the south-west
        group->setLightDirection(sun);
        scene.root_->addChild(group.get());

        std::vector<KbxRef<VskCloud>> clouds;
        ValleyFloor ground;
        std::unique_ptr<VskAtmosphere> air;
        double const start_lat = demo ? demo_start_lat : lat0, start_lon = demo ? demo_lon : lon0;
        if (demo) {
            VskSituation stn;
            if (!stn.load(demo_data + "/situation/demo.stn")) {
                Vsk::data_dir = saved_dir;
                state.SkipWithError("demo situation not found");
                return;
            }
            // The demo scenery's 60 x 60 km.
            double const half_lat = 30000 / m_per_deg, half_lon = half_lat / std::cos(demo_lat * M_PI / 180);
            air = std::make_unique<VskAtmosphere>(
                &ground, VskGeoBounds{demo_lat - half_lat, demo_lon - half_lon, demo_lat + half_lat, demo_lon + half_lon},
                group.get());
            air->initialize(stn);
            AmxVector3d towards_sun(sun.x, sun.y, sun.z);
            air->sun_dir_ = towards_sun.normalize();
            air->updateTimeOfDay(14.5, 166);
            air->initThermals(start_lat, start_lon);
        } else {
            // The eye 500 m below the cloud bases, looking north along the
            // field; the field widens with distance to fill the view.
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
        }
        // The demo weather's clouds, made and dropped by the atmosphere.
        auto const demoClouds = [&] {
            std::vector<VskCloud*> all;
            for (auto const& child : group->getChildren())
                if (auto* t = dynamic_cast<NyxTransform*>(child.get()))
                    for (auto const& c : t->getChildren())
                        if (auto* cloud = dynamic_cast<VskCloud*>(c.get())) all.push_back(cloud);
            return all;
        };
        if (!with_clouds) group->hidden_ = true;
        AmxTransform3f const eye = demo ? VskCloudGroup::placement(start_lat, start_lon, demo_eye_alt, origin)
                                        : VskCloudGroup::placement(lat0, lon0, 1000, origin);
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
        std::vector<double> frame_ms, quiet_ms;  // all frames, those renewing nothing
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
        // The demo flight's circles: level, round the start.
        auto circleDemo = [&] {
            double const dt = 1.0 / 30, radius = 150, turn = 20;
            double const a = 2 * M_PI * t / turn;
            t += dt;
            AmxVector3f const p = e + float(radius * std::sin(a)) * north + float(radius * std::cos(a)) * east;
            AmxVector3f const d = float(std::cos(a)) * north - float(std::sin(a)) * east;
            AmxVector3f const q = p + 1000.0f * d;
            camera->setLookAt(p.x, p.y, p.z, q.x, q.y, q.z, up.x, up.y, up.z);
            air->update(dt, start_lat, start_lon);
        };
        // The cloud of row 1, column 5 and its base, for the base path.
        VskCloud* const overhead = clouds.size() > 15 ? clouds[15].get() : nullptr;
        float const base_up = overhead ? overhead->lowest_ : 0.0f;
        auto glideUnder = [&] {
            double const dt = 1.0 / 30, speed = 30;
            double const heading = 25 * M_PI / 180 * std::sin(2 * M_PI * t / 10);
            n += speed * dt * std::cos(heading);
            ea += speed * dt * std::sin(heading);
            t += dt;
            // The eye's 1000 m, the cloud's origin at 1500 m.
            AmxVector3f const p = e + float(3300 + n) * north + float(4000 * 0.6 / 9 + ea) * east +
                                  (500.0f + base_up - 30.0f) * up;
            AmxVector3f const d = float(std::cos(heading)) * north + float(std::sin(heading)) * east;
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
            if (demo)
                circleDemo();
            else if (base)
                glideUnder();
            else if (circling)
                circle();
            bool const timed = !first;
            int renewed_now = 0;
            auto const start = std::chrono::steady_clock::now();
            if (path != PARTICLES) {
                camera->apply();
                VskPreRenderVisitor pre(camera.get(), moving && !first ? 10 : -1);
                if (!first && (path == FLIGHT || path == CIRCLING_BUDGET || path == RENEWED_BUDGET || demo || base))
                    pre.impostor_texels_ = VskPreRenderVisitor::frame_texels;
                scene.root_->accept(pre);
                renewed_now = pre.impostor_updates_;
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
            double const ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            if (timed) frame_ms.push_back(ms);
            if (timed && renewed_now == 0) quiet_ms.push_back(ms);
        };
        frame();  // textures up, pictures made
        VskCloud::drawn_ = {};
        for (auto _ : state) frame();
        double const iterations = double(state.iterations());
        state.counters["particle_clouds"] = double(VskCloud::drawn_.particle_clouds) / iterations;
        state.counters["particles_drawn"] = double(VskCloud::drawn_.particles) / iterations;
        state.counters["impostors_drawn"] = double(VskCloud::drawn_.impostors) / iterations;
        state.counters["fill_px"] = VskCloud::drawn_.fill / iterations;
        state.counters["reduced"] = double(VskCloud::drawn_.reduced) / iterations;
        if (demo)
            for (VskCloud* cloud : demoClouds()) {
                particles += static_cast<long>(cloud->particles_.size());
                clouds.push_back(cloud);
            }
        state.counters["particles"] = double(particles);
        state.counters["clouds"] = double(clouds.size());
        if (moving || path == RENEWED_BUDGET) {
            state.counters["renewed"] = frames ? double(renewed) / double(frames) : 0.0;
            state.counters["renewed_max"] = double(most);
            state.counters["texels_max"] = double(most_texels);
        }
        if (circling && !frame_ms.empty()) {
            state.counters["p50_ms"] = benchsupport::percentile(frame_ms, 0.5);
            state.counters["p99_ms"] = benchsupport::percentile(frame_ms, 0.99);
            state.counters["max_ms"] = benchsupport::percentile(frame_ms, 1.0);
            if (!quiet_ms.empty()) state.counters["quiet_p99_ms"] = benchsupport::percentile(quiet_ms, 0.99);
        }
        char const* const names[] = {"particles", "impostors", "renewed", "flight", "circling-ten", "circling-budget",
                                     "renewed-budget", "demo", "base"};
        std::string const name = std::string(names[path]) + (with_clouds ? "" : "-base");
        vtbench::saveShot("VT_CLOUD_SHOT", name.c_str(), width, height);
        scene.root_->deleteChild(group.get());
    }
    Vsk::data_dir = saved_dir;
}

}  // namespace

// Each path beside its frame without the clouds.
BENCHMARK(BM_CloudFrame)->ArgNames({"path", "clouds"})
    ->ArgsProduct({{PARTICLES, IMPOSTORS, RENEWED_IMPOSTORS, FLIGHT, RENEWED_BUDGET}, {0, 1}})
    ->Unit(benchmark::kMillisecond)->UseRealTime();
// A whole turn each.
BENCHMARK(BM_CloudFrame)->ArgNames({"path", "clouds"})->ArgsProduct({{CIRCLING_TEN, CIRCLING_BUDGET, DEMO, BASE}, {0, 1}})
    ->Iterations(600)->Unit(benchmark::kMillisecond)->UseRealTime();
