// Launches: what an aerotow adds to a physics step, and the ropes and
// cables in a 1024 x 768 frame on llvmpipe.
//
// BM_AerotowStep: the demo sailplane (the Standard Cirrus) on tow 40 m
// behind the demo tug in still standard air, headless. Argument 0 steps the
// sailplane alone, 1 the sailplane and then the aerotow (rope and wing
// holder) as the flight does once per physics step. The difference of the
// two "step_us" is the aerotow's cost; both run in the same process, so
// machine load hits them alike.
//
// BM_LaunchCableFrame: a frame of sky colour seen from behind a glider on
// tow, its 40 m rope to the tug ahead (10 segments) and a winch cable of
// 800 m with its parachute off to the side, each rebuilt from the rope
// model and drawn every frame. Argument: 1 the rope, 2 the cable, 3 both,
// 0 neither (clear and traversal), 4 frames without and with both in turns
// (counters frame_ms and share_ms: the mean frame without them and what
// they add, real time). The difference to 0 is their share of the frame.
// VT_LAUNCH_SHOT=<prefix> writes the last frame of each run to
// <prefix>-<items>.png.

#include <GL/gl.h>

#include <chrono>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "Amx.h"
#include "BenchCommon.h"
#include "BenchGL.h"
#include "NyxCamera.h"
#include "NyxGL.h"
#include "NyxGroup.h"
#include "NyxScene.h"
#include "StillFlight.h"
#include "TzxTerrain.h"
#include "TzxTools.h"
#include "VskAircraft.h"
#include "VskAircraftConfig.h"
#include "VskCableVisual.h"
#include "VskDataDir.h"
#include "hooks/VskTowHook.h"
#include "launch/VskAerotow.h"
#include "launch/VskTowRope.h"
#include "launch/VskWinch.h"

namespace {

using benchsupport::demoData;
using benchsupport::QuietStderr;
using benchsupport::threadMicros;

constexpr double lat0 = 47.0, lon0 = 8.0, alt0 = 1000.0;
constexpr double m_per_deg = 6378000.0 * Amx::deg_to_rad;

// Flying north at 30 m/s, the tug ahead by the rope's length.
void placePair(VskAircraft& glider, VskAircraft& tug, double rope) {
    double const behind = rope + glider.config_->tow_hook_pos_.x - tug.config_->tow_hook_pos_.x;
    tug.setPosition(lat0 + behind / m_per_deg, lon0, alt0 + 5.0);
    glider.setPosition(lat0, lon0, alt0);
    for (VskAircraft* a : {&glider, &tug}) {
        a->setRotations(0.0, 0.0, 0.0);
        a->setVelocity(30.0);
        a->updateEarthToLocal(a->lat_, a->lon_);
    }
}

void BM_AerotowStep(benchmark::State& state) {
    bool const towing = state.range(0) != 0;
    std::string const data = demoData();
    Vsk::data_dir = data;
    benchsupport::StillFlight flight;
    VskAircraft glider, tug;
    {
        QuietStderr quiet;
        if (!glider.initialize((data + "/aircraft/stdcirrus").c_str(), "aircraft.cfg", flight) ||
            !tug.initialize((data + "/aircraft/pawnee").c_str(), "aircraft.cfg", flight) || !glider.tow_hook_ ||
            !tug.tow_hook_) {
            state.SkipWithError("no demo sailplane or tug");
            return;
        }
    }
    VskTowRope rope;
    rope.setFromOptions(flight.options());
    VskAerotow aerotow;
    placePair(glider, tug, rope.rest_length_);
    glider.tow_hook_->attached_ = tug.tow_hook_->attached_ = towing;

    double total = 0.0;
    long steps = 0;
    int since_start = 0;
    for (auto _ : state) {
        double const t0 = threadMicros();
        glider.timeStep(0.02, flight);
        if (towing) aerotow.update(0.02, rope, tug, glider);
        total += threadMicros() - t0;
        ++steps;
        // Ten seconds on the rope, then back to the start.
        if (++since_start == 500) {
            since_start = 0;
            placePair(glider, tug, rope.rest_length_);
        }
    }
    state.counters["step_us"] = steps ? total / static_cast<double>(steps) : 0.0;
    state.counters["rope_N"] = rope.tension_;
}

BENCHMARK(BM_AerotowStep)->ArgName("towing")->Arg(0)->Arg(1)->MinTime(1.0);

constexpr int width = 1024, height = 768;

void BM_LaunchCableFrame(benchmark::State& state) {
    int const items = static_cast<int>(state.range(0));
    vtbench::BenchGL gl(width, height);
    if (!gl.ok()) {
        state.SkipWithError("no GL context");
        return;
    }
    NyxGL::initExtensions();
    std::string const data = demoData();
    Vsk::data_dir = data;
    benchsupport::StillFlight flight;
    AmxPoint3d const saved_origin = TzxTerrain::curr_origin_;
    {
        NyxScene scene;
        scene.context_.makeCurrent();
        VskAircraft glider, tug;
        {
            QuietStderr quiet;
            if (!glider.initialize((data + "/aircraft/stdcirrus").c_str(), "aircraft.cfg", flight) ||
                !tug.initialize((data + "/aircraft/pawnee").c_str(), "aircraft.cfg", flight)) {
                state.SkipWithError("no demo sailplane or tug");
                return;
            }
        }
        VskTowRope rope;
        rope.setFromOptions(flight.options());
        placePair(glider, tug, rope.rest_length_ - 1.0);  // sagging a little
        auto* rope_visual = new VskCableVisual(&scene);
        rope.visual_ = rope_visual;
        // The winch 800 m to the north-east, its cable up to a glider above
        // the field; the parachute a closed box of its own.
        VskWinch winch;
        winch.setPosition(lat0 + 560.0 / m_per_deg, lon0 + 560.0 / m_per_deg / 0.682, alt0 - 300.0);
        winch.initialize(800.0, glider, flight.options());
        auto* cable_visual = new VskCableVisual(&scene);
        cable_visual->setParachutes(new NyxGroup(&scene), new NyxGroup(&scene));
        winch.visual_ = cable_visual;

        // Earth axes relative to the eye, turned into the local frame, as
        // the flight's geocentric transform does.
        TzxTerrain::curr_origin_ = TzxTools::geoToXYZ(lat0 - 30.0 / m_per_deg, lon0, alt0 + 3.0);
        AmxTransform3f earth_to_local;
        TzxTools::calcEarthToLocal(lat0, lon0, earth_to_local);
        KbxRef<NyxTransform> geocentric = new NyxTransform(&scene, earth_to_local);
        scene.root_->addChild(geocentric.get());
        if (items & 1) geocentric->addChild(rope_visual->group_.get());
        if (items & 2) geocentric->addChild(cable_visual->group_.get());

        KbxRef<NyxCamera> camera = new NyxCamera;
        camera->viewport_ = {0, 0, width, height};
        camera->setPerspective(60, double(width) / height, 0.5, 20000);
        // North-east-down: looking north along the rope, down the z axis.
        camera->setLookAt(0, 0, 0, 1, 0, 0.05, 0, 0, -1);
        auto frame = [&]() __attribute__((noinline)) {
            if (items & 1) rope.updateGfx(tug, glider, TzxTerrain::curr_origin_);
            if (items & 2) winch.updateGfx(TzxTerrain::curr_origin_);
            glClearColor(0.45f, 0.6f, 0.85f, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            scene.redraw(camera.get());
            glFinish();
        };
        for (int k = 0; k < 20; ++k) frame();
        if (items != 4) {
            for (auto _ : state) frame();
        } else {
            // Frames with and without both, in turns: the machine's load
            // drifts alike over both, and the mean difference is their share.
            auto both = [&](bool on) {
                rope_visual->group_->hidden_ = cable_visual->group_->hidden_ = !on;
                if (on) {
                    rope.updateGfx(tug, glider, TzxTerrain::curr_origin_);
                    winch.updateGfx(TzxTerrain::curr_origin_);
                }
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                scene.redraw(camera.get());
                glFinish();
            };
            geocentric->addChild(rope_visual->group_.get());
            geocentric->addChild(cable_visual->group_.get());
            double with = 0.0, without = 0.0;
            for (auto _ : state) {
                auto const t0 = std::chrono::steady_clock::now();
                both(false);
                auto const t1 = std::chrono::steady_clock::now();
                both(true);
                auto const t2 = std::chrono::steady_clock::now();
                without += std::chrono::duration<double, std::milli>(t1 - t0).count();
                with += std::chrono::duration<double, std::milli>(t2 - t1).count();
            }
            double const n = static_cast<double>(state.iterations());
            state.counters["frame_ms"] = without / n;
            state.counters["share_ms"] = (with - without) / n;
        }
        state.counters["rope_points"] = items & 1 ? rope.point_count_ : 0;
        state.counters["cable_points"] = items & 2 ? winch.point_count_ : 0;
        vtbench::saveShot("VT_LAUNCH_SHOT", std::to_string(items).c_str(), width, height);
    }
    TzxTerrain::curr_origin_ = saved_origin;
}

BENCHMARK(BM_LaunchCableFrame)
    ->ArgName("items")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace
