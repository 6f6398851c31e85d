// Building a waypoint list page of the GPS navigator over 1000 waypoints:
// the page takes its own copy of the navigator's list and sorts it on
// entering (by name, or by distance from the aircraft), then says what it
// shows. Goal: 1 ms at most. BM_NavListCopy is the floor: the copy alone.

#include <random>
#include <string>

#include <benchmark/benchmark.h>

#include "FakeFlightView.h"
#include "NyxScene.h"
#include "glass/VskGPSNav.h"
#include "glass/VskGPSNavPages.h"

namespace {

KbxRef<VskGPSNav> navigator(NyxScene& scene) {
    KbxRef<VskGPSNav> nav = new VskGPSNav(&scene);
    std::mt19937 rng(1000);
    std::uniform_real_distribution<double> lat(46.0, 48.0), lon(7.0, 9.0);
    for (int i = 0; i < 1000; ++i) {
        VskWayPoint wp;
        wp.index = i + 1;
        for (int k = 0; k < 8; ++k) wp.name += static_cast<char>('A' + rng() % 26);
        wp.description = "Field " + std::to_string(i);
        wp.latitude = lat(rng);
        wp.longitude = lon(rng);
        wp.elevation = 400 + rng() % 1000;
        nav->waypoints_.wps_.push_back(wp);
    }
    nav->lat_ = 47.0;
    nav->lon_ = 8.0;
    return nav;
}

// Argument 0: by distance, 1: by name.
void BM_NavListPage(benchmark::State& state) {
    NyxScene scene;
    KbxRef<VskGPSNav> nav = navigator(scene);
    vttest::FakeFlightView view;
    for (auto _ : state) {
        if (state.range(0) == 0) {
            VskGPSNavTPDistList page(nav.get());
            page.show();
            benchmark::DoNotOptimize(page.texts(view));
        } else {
            VskGPSNavTPAlphaList page(nav.get());
            page.show();
            benchmark::DoNotOptimize(page.texts(view));
        }
    }
}

void BM_NavListCopy(benchmark::State& state) {
    NyxScene scene;
    KbxRef<VskGPSNav> nav = navigator(scene);
    for (auto _ : state) {
        VskWayPointList copy = nav->waypoints_;
        benchmark::DoNotOptimize(copy.wps_.data());
    }
}

}  // namespace

BENCHMARK(BM_NavListPage)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NavListCopy)->Unit(benchmark::kMicrosecond);
