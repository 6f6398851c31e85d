// The view step of a flight frame among 100 aircraft (player and 99
// peers): the cockpit padlocked on a peer, the cockpit with head-look
// snapped sideways, the spot camera padlocked, the fly-by camera; the spot
// camera's ground clearance over level ground; and the aircraft keys'
// work over the same list: cycling the viewed aircraft and the search for
// the nearest one.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "Amx.h"
#include "KbxLogger.h"
#include "LevelBenchGround.h"
#include "NyxTransform.h"
#include "TzxGeo.h"
#include "VskAircraft.h"
#include "VskMPAircraft.h"
#include "VskSimClock.h"
#include "cameras/VskViewSteering.h"
#include "flight/VskFlightModule.h"

namespace {

constexpr int num_aircraft = 100;

// A flight of num_aircraft without window or scene: the view step's nodes
// only. The peers fly in a 10 x 10 grid 300 m apart around the player.
std::unique_ptr<VskFlightModule> makeFlight() {
    Kbx::log.setLogLevel(Kbx::LOG_WARNING);
    auto f = std::make_unique<VskFlightModule>(nullptr);
    f->surface_xform_ = new NyxTransform(nullptr);
    f->geocentric_xform_ = new NyxTransform(nullptr);
    f->cloud_xform_ = new NyxTransform(nullptr);
    double const lat0 = 44.2, lon0 = 5.9, m = Tzx::meters_to_deg;
    auto* player = new VskAircraft;
    player->setPosition(lat0, lon0, 1200.0);
    player->setRotations(0.3, 0.05, 0.4);
    player->setVelocity(30.0);
    f->player_aircraft_ = player;
    f->addAircraft(player);
    for (int i = 1; i < num_aircraft; ++i) {
        auto* p = new VskMPAircraft;
        p->curr_time_ = 36000.0;
        p->last_fix_.time_ = 35999.0;
        p->setPosition(lat0 + (i / 10 - 5) * 300.0 * m, lon0 + (i % 10 - 5) * 300.0 * m / std::cos(lat0 * Amx::deg_to_rad),
                       1000.0 + 10.0 * i);
        p->setRotations(0.1 * i, 0.0, 0.0);
        f->addAircraft(p);
    }
    f->frame_time_ = 1.0 / 60.0;
    return f;
}

// range(0): 0 cockpit padlocked, 1 cockpit head-look, 2 spot padlocked,
// 3 fly-by.
void BM_ViewStep(benchmark::State& state) {
    auto f = makeFlight();
    Vsk::time_scale = 1.0;
    int const what = static_cast<int>(state.range(0));
    if (what == 0 || what == 1) f->setInsideView();
    if (what == 2) f->setSpotView();
    if (what == 3) f->setFlybyView();
    f->curr_cam_->padlock_ = what == 0 || what == 2;
    f->selectPadlockAircraft(57);
    f->auto_pan_ = what == 1;
    for (auto _ : state) {
        f->snap_left_ = f->snap_up_ = f->look_key_held_ = true;
        f->updateView();
        benchmark::DoNotOptimize(f->surface_xform_->getTransMatrix());
    }
    char const* const names[] = {"cockpit padlock", "cockpit head-look", "spot padlock", "fly-by"};
    state.SetLabel(names[what]);
}
BENCHMARK(BM_ViewStep)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

void BM_SpotClearance(benchmark::State& state) {
    LevelBenchGround const ground(1100.0);
    TzxSearchTriangle tri;
    for (auto _ : state) {
        double const v = Vsk::spotClearedPan(44.2, 5.9, 1101.0, 30.0, 20.0, 40.0, ground, tri);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_SpotClearance)->Unit(benchmark::kMicrosecond);

void BM_CycleViewedAircraft(benchmark::State& state) {
    auto f = makeFlight();
    for (auto _ : state) {
        f->cycleVisibleAircraft();
        benchmark::DoNotOptimize(f->curr_aircraft_);
    }
}
BENCHMARK(BM_CycleViewedAircraft)->Unit(benchmark::kMicrosecond);

void BM_NearestAircraft(benchmark::State& state) {
    auto f = makeFlight();
    f->selectCurrentAircraft(44);
    for (auto _ : state) benchmark::DoNotOptimize(f->findNearestAircraft(nullptr));
}
BENCHMARK(BM_NearestAircraft)->Unit(benchmark::kMicrosecond);

}  // namespace
