// One frame of the moving map at 1024 x 768 on llvmpipe: 50 aircraft, each
// with 10 h of fixes a second, their tracks (an hour for the viewed one, a
// quarter for the others), shadows and symbols, a five-point task with its
// zones, the readout bar. The scenery's map textures are the terrain's own
// cost and are left out. Time: per frame, real time (llvmpipe draws on its
// own threads); tools/bench.sh sets it beside glxgears of the same run.

#include <GL/gl.h>

#include <memory>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchGL.h"
#include "FakeFlightView.h"
#include "NyxContext.h"
#include "NyxGL.h"
#include "VskAircraft.h"
#include "map/VskMapHost.h"
#include "map/VskMapScreen.h"
#include "task/VskTask.h"

namespace {

constexpr int width = 1024, height = 768;

class BenchHost : public VskMapHost {
public:
    VskFlightView* flightView() const override { return view_; }
    VskKeyboard const& keyboard() const override { return keys_; }
    VskWayPointList const* waypoints() const override { return nullptr; }
    VskAirspace const* airspace() const override { return nullptr; }
    void lockTerrain() override {}
    void unlockTerrain() override {}
    void flightIdle() override {}
    void leaveMap() override {}
    bool multiplayer() const override { return false; }
    void pause(bool) override {}
    void selectView(VskKeyboard::Function) override {}
    void cycleViewedAircraft() override {}
    double timeScale() const override { return 1.0; }
    void setTimeScale(double) override {}
    void shortMessage(std::string const&) override {}
    VskFlightView* view_ = nullptr;
    VskKeyboard keys_;
};

void BM_MapFrame(benchmark::State& state) {
    int const aircraft_count = static_cast<int>(state.range(0));
    vtbench::BenchGL gl(width, height);
    if (!gl.ok()) {
        state.SkipWithError("no GL context");
        return;
    }
    NyxGL::initExtensions();
    NyxContext context;
    context.makeCurrent();
    vttest::FakeFlightView view;
    // Gliders wandering over a 60 km square about 44.2N 5.9E, one fix a
    // second for ten hours.
    std::mt19937 rng(7);
    std::normal_distribution<double> step(0.0, 0.0002);
    std::vector<std::unique_ptr<VskAircraft>> fleet;
    constexpr int fixes = 36000;
    for (int i = 0; i < aircraft_count; ++i) {
        auto a = std::make_unique<VskAircraft>();
        double lat = 44.0 + 0.4 * (i % 7) / 7.0, lon = 5.6 + 0.6 * (i / 7) / 8.0;
        a->fixes_.reserve(fixes);
        for (int t = 0; t < fixes; ++t) {
            lat += step(rng);
            lon += step(rng);
            VskFix f;
            f.time = float(t);
            f.latitude = lat;
            f.longitude = lon;
            f.altitude = 1500.0;
            a->fixes_.push_back(f);
        }
        a->lat_ = lat;
        a->lon_ = lon;
        a->alt_ = 1500.0;
        a->heading_deg_ = 10.0 * i;
        view.addAircraft(a.get());
        fleet.push_back(std::move(a));
    }
    VskTask task;
    VskTaskPoint tp;
    for (int i = 0; i < 5; ++i) {
        tp.latitude = 44.05 + 0.07 * i;
        tp.longitude = 5.7 + 0.1 * (i % 2);
        tp.oz = i % 3;
        tp.radius = 1000.0;
        task.tps_.push_back(tp);
    }
    fleet.front()->task_ = &task;

    BenchHost host;
    host.view_ = &view;
    VskMapScreen map(nullptr, &host);
    map.initialize(nullptr);
    map.min_lat_ = 43.93;
    map.max_lat_ = 44.47;
    map.min_lon_ = 5.52;
    map.max_lon_ = 6.28;
    map.resizeEvent(width, height);
    map.resetView();
    map.follow_aircraft_ = false;

    // llvmpipe compiles its shaders for each new state on first use.
    for (int i = 0; i < 3; ++i) map.redrawEvent();
    glFinish();
    for (auto _ : state) {
        map.redrawEvent();
        glFinish();
    }
    fleet.front()->task_ = nullptr;
    state.counters["aircraft"] = aircraft_count;
}
BENCHMARK(BM_MapFrame)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
