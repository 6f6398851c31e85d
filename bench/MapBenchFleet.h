#pragma once
// The moving map's benchmark flight: gliders wandering over a 60 km square
// about 44.2N 5.9E with one fix a second for ten hours each, a five-point
// task of every zone kind on the first, and a host that asks nothing of an
// application. Shared by the full-window map and the PDA benchmarks.

#include <memory>
#include <random>
#include <vector>

#include "FakeFlightView.h"
#include "VskAircraft.h"
#include "map/VskMapHost.h"
#include "map/VskMapScreen.h"
#include "task/VskTask.h"

namespace vtbench {

class MapBenchHost : public VskMapHost {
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

class MapBenchFleet {
public:
    static constexpr int fixes = 36000;

    // count gliders in the view; the first is the viewed one.
    MapBenchFleet(vttest::FakeFlightView& view, int count) {
        std::mt19937 rng(7);
        std::normal_distribution<double> step(0.0, 0.0002);
        for (int i = 0; i < count; ++i) {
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
            aircraft_.push_back(std::move(a));
        }
        VskTaskPoint tp;
        for (int i = 0; i < 5; ++i) {
            tp.latitude = 44.05 + 0.07 * i;
            tp.longitude = 5.7 + 0.1 * (i % 2);
            tp.oz = i % 3;
            tp.radius = 1000.0;
            task_.tps_.push_back(tp);
        }
        if (!aircraft_.empty()) aircraft_.front()->task_ = &task_;
    }
    ~MapBenchFleet() {
        if (!aircraft_.empty()) aircraft_.front()->task_ = nullptr;
    }
    MapBenchFleet(MapBenchFleet const&) = delete;
    MapBenchFleet& operator=(MapBenchFleet const&) = delete;

    // The map over the fleet's square, the whole of it in view.
    static void showAll(VskMapScreen& map, int width, int height) {
        map.initialize(nullptr);
        map.min_lat_ = 43.93;
        map.max_lat_ = 44.47;
        map.min_lon_ = 5.52;
        map.max_lon_ = 6.28;
        map.resizeEvent(width, height);
        map.resetView();
        map.follow_aircraft_ = false;
    }

private:
    std::vector<std::unique_ptr<VskAircraft>> aircraft_;
    VskTask task_;
};

}  // namespace vtbench
