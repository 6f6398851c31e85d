// The multiplayer server's periodic work beside its network service:
//   BM_ServerGridWork      the 2-s thermal grid update of a 31 x 31 grid
//                          (961 cells of 20 km) with 32 players spread over
//                          it, in steady state: players found for every
//                          cell, expired thermals dropped, new ones born on
//                          the terrain (the ground lookups and uphill walks
//                          on a built fractal scenery included) and queued
//                          for the 32 players. The network passes the
//                          server runs in between are left out.
//   BM_ServerGridFirstFill the update that first stocks every active cell at
//                          once (in the server the players arrive one by
//                          one), each new thermal put in order into 32
//                          growing queues.
//   BM_ServerSendWebUpdate the main thread's hand-over to the web status
//                          thread with 32 players (records made once, then
//                          refreshed), the thread itself not running.
// Goals: grid work at most 20 ms (1 % of its 2-s period); hand-over at
// most 50 us.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "BenchDataDir.h"
#include "KbxLogger.h"
#include "TestSupport.h"
#include "TzxHeightField.h"
#include "TzxTerrainBuilder.h"
#include "TzxTerrainGroup.h"
#include "TzxTools.h"
#include "VskServer.h"

namespace {

constexpr double lat_c = 45.0, lon_c = 8.0;
constexpr int grid_side = 31;
constexpr double grid_m = grid_side * 20000.0;

// A server started on a fractal scenery of the grid's size (built once).
class Scenery {
public:
    static Scenery& get() {
        static Scenery s;
        return s;
    }
    bool ok() const { return ok_; }
    VskServer& server() { return *server_; }
    std::string const& error() const { return error_; }

private:
    Scenery() {
        TzxBuildParams p = TzxBuildParams::around(lat_c, lon_c, grid_m, 6);
        p.tin_levels = 3;
        p.tex_size = 0;
        if (!buildTerrain(TzxFractalField(lat_c, lon_c, 7, 600.0, 500.0, 8000.0, 4), p,
                          tmp_.file("scenery/fractal"), error_))
            return;
        tmp_.write("servers/bench.stn", "terrainId = fractal\nmp_server_port = 0\n");
        Kbx::log.setLogLevel(Kbx::LOG_WARNING);
        vtbench::DataDirScope const scope(tmp_.path());
        server_ = std::make_unique<VskServer>();
        server_->setBindHost("127.0.0.1");
        std::string const data = "-datadir=" + tmp_.path();
        char const* argv[] = {"vtserver", data.c_str(), "-stn=bench.stn", "-log=/dev/null"};
        ok_ = server_->init(4, argv);
        if (!ok_) error_ = "server start failed";
    }

    vttest::TempDir tmp_;
    std::unique_ptr<VskServer> server_;
    std::string error_;
    bool ok_ = false;
};

// The server's side of the grid without its network passes: the scenery's
// ground, 32 players, and each new thermal queued for all of them.
class Host : public VskSrvThermalHost {
public:
    explicit Host(TzxTerrainGroup* group) : ground_(group) {
        // Spread over the grid's middle, a few hundred km apart at most.
        std::srand(5);
        for (int i = 0; i < 32; ++i) {
            auto* a = new VskServerAircraft(nullptr, nullptr, static_cast<unsigned>(i), 0x100u + i);
            a->fix_.latitude_ = lat_c + (std::rand() / double(RAND_MAX) - 0.5) * 4.0;
            a->fix_.longitude_ = lon_c + (std::rand() / double(RAND_MAX) - 0.5) * 5.0;
            a->has_fix_ = true;
            players_.emplace_back(a);
        }
    }
    bool findTerrainTriangle(double lat, double lon, TzxSearchTriangle& tri) override {
        ++lookups;
        return ground_.findTriangle(lat, lon, tri);
    }
    VskServerAircraft* findClosestAircraft(double lat, double lon, double& dist) override {
        dist = std::numeric_limits<double>::max();
        VskServerAircraft* best = nullptr;
        for (auto const& a : players_) {
            double const d = TzxTools::calcGCDistance(lat, lon, a->fix_.latitude_, a->fix_.longitude_);
            if (d < dist) {
                dist = d;
                best = a.get();
            }
        }
        return best;
    }
    void newThermal(VskSrvThermal* t) override {
        ++made;
        for (auto const& a : players_) a->insertThermalQueue(t);
    }
    // The players take one thermal a pass: about 20 passes in 2 s.
    void drain() {
        for (auto const& a : players_)
            for (int i = 0; i < 20 && !a->thermal_queue_.empty(); ++i) a->thermal_queue_.pop_front();
    }

    long lookups = 0, made = 0;

private:
    VskServerTerrainGround ground_;
    std::vector<std::unique_ptr<VskServerAircraft>> players_;
};

void initGrid(VskSrvThermalGrid& g, Host& host, VskServer& s) {
    TzxTerrainGroup const& t = *s.terrain_;
    VskSrvThermalWeather w;  // the defaults: 5000 m apart, stocked 50 km around
    g.initialize(&host, w, t.lat_min_, t.lon_min_, t.lat_max_, t.lon_max_, grid_side, grid_side);
}

void BM_ServerGridWork(benchmark::State& state) {
    Scenery& sc = Scenery::get();
    if (!sc.ok()) {
        state.SkipWithError(sc.error().c_str());
        return;
    }
    Host host(sc.server().terrain_.get());
    VskSrvThermalGrid g;
    initGrid(g, host, sc.server());
    srandom(1);
    double now = 43200.0;
    g.update(now);
    host.drain();
    // Past the first hour every thermal is one of the refills.
    for (int i = 0; i < 1800; ++i) {
        now += 2.0;
        g.update(now);
        host.drain();
    }
    long const lookups0 = host.lookups, made0 = host.made;
    int active = 0;
    for (auto const& a : g.areas_) active += a->active_;
    for (auto _ : state) {
        now += 2.0;
        g.update(now);
        state.PauseTiming();
        host.drain();
        state.ResumeTiming();
    }
    double const n = static_cast<double>(state.iterations());
    state.counters["cells"] = static_cast<double>(g.areas_.size());
    state.counters["active"] = active;
    state.counters["thermals"] = g.thermal_count_;
    state.counters["new_per_update"] = static_cast<double>(host.made - made0) / n;
    state.counters["lookups_per_update"] = static_cast<double>(host.lookups - lookups0) / n;
}
BENCHMARK(BM_ServerGridWork)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ServerGridFirstFill(benchmark::State& state) {
    Scenery& sc = Scenery::get();
    if (!sc.ok()) {
        state.SkipWithError(sc.error().c_str());
        return;
    }
    long made = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Host host(sc.server().terrain_.get());
        VskSrvThermalGrid g;
        initGrid(g, host, sc.server());
        srandom(1);
        state.ResumeTiming();
        g.update(43200.0);
        made = host.made;
    }
    state.counters["thermals"] = static_cast<double>(made);
}
BENCHMARK(BM_ServerGridFirstFill)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_ServerSendWebUpdate(benchmark::State& state) {
    Scenery& sc = Scenery::get();
    if (!sc.ok()) {
        state.SkipWithError(sc.error().c_str());
        return;
    }
    VskServer& s = sc.server();
    // Reports on, the thread not started: only the main thread's share.
    s.web_enabled_ = true;
    for (std::size_t i = 0; i < s.players_.size(); ++i) {
        auto* a = new VskServerAircraft(&s, nullptr, static_cast<unsigned>(i), 0x200u + static_cast<unsigned>(i));
        a->nick_ = "pilot" + std::to_string(i);
        a->pilot_name_ = "Pilot Number " + std::to_string(i);
        a->aircraft_id_ = "ls4";
        a->fix_.latitude_ = lat_c + 0.01 * static_cast<double>(i);
        a->fix_.longitude_ = lon_c;
        a->fix_.altitude_ = 1500.0;
        a->task_.tps_.resize(3);
        a->task_.dist_achieved_ = 1000.0 * static_cast<double>(i);
        delete s.players_[i];
        s.players_[i] = a;
    }
    for (auto _ : state) benchmark::DoNotOptimize(s.sendWebUpdate());
    // The semaphore's count is left as it is: the thread never runs.
    for (auto& a : s.players_) {
        delete a;
        a = nullptr;
    }
    s.web_enabled_ = false;
    state.counters["players"] = static_cast<double>(s.players_.size());
}
BENCHMARK(BM_ServerSendWebUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
