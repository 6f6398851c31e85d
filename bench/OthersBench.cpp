// Aircraft moved by fixes: one physics step of a multiplayer peer fed at
// 1 Hz, of a replayed glider on its circle path, and of a live-tracked one;
// and a 10-hour IGC file of fixes every 4 s loaded as a replay, its track
// densified to a sample a second, beside a crafted file of fixes a day apart.
// A pass steps a fleet of 100 once; items are aircraft steps. 100 replayed
// gliders at 50 Hz are 5000 steps per second: under 5 % of one core means
// under 10 us per step.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "Amx.h"
#include "BenchCommon.h"
#include "IGC.h"
#include "StillFlight.h"
#include "TzxGeo.h"
#include "VskMPAircraft.h"
#include "VskScriptAircraft.h"
#include "VskTrackingAircraft.h"

namespace {

// Still air over level ground at 200 m.
class StillAirFlight : public benchsupport::StillFlight {
public:
    StillAirFlight() : StillFlight(200.0) {}
};

int constexpr fleet = 100;
double constexpr dt = 0.02;

// Glider k circles 150 m around its own centre at 25 m/s, sinking 1 m/s.
struct Circle {
    double lat0, lon0, phase;
    void at(double t, double& lat, double& lon, double& alt) const {
        double const a = phase + t * 25.0 / 150.0;
        lat = lat0 + 150.0 * std::cos(a) * Tzx::meters_to_deg;
        lon = lon0 + 150.0 * std::sin(a) * Tzx::meters_to_deg / std::cos(lat0 * Amx::deg_to_rad);
        alt = 2000.0 - t;
    }
};

Circle circleOf(int k) { return Circle{47.0 + 0.01 * (k % 10), 8.0 + 0.01 * (k / 10), 0.3 * k}; }

void BM_PeerStep(benchmark::State& state) {
    StillAirFlight flight;
    std::vector<std::unique_ptr<VskMPAircraft>> peers;
    for (int k = 0; k < fleet; ++k) peers.push_back(std::make_unique<VskMPAircraft>());
    int step = 0;
    for (auto _ : state) {
        double const t = step * dt;
        bool const fix = step % 50 == 0;
        for (int k = 0; k < fleet; ++k) {
            VskMPAircraft& p = *peers[static_cast<std::size_t>(k)];
            if (fix) {
                VskMPAircraft::MPFix f;
                f.time_ = t;
                circleOf(k).at(t, f.latitude_, f.longitude_, f.altitude_);
                f.heading_ = std::fmod(circleOf(k).phase + t / 6.0 + Amx::halfpi, Amx::twopi);
                f.roll_ = 0.4;
                f.v_north_ = -25.0 * std::sin(circleOf(k).phase + t / 6.0);
                f.v_east_ = 25.0 * std::cos(circleOf(k).phase + t / 6.0);
                f.v_down_ = 1.0;
                f.rate_r_ = 0.15;
                p.newFix(f);
            }
            p.timeStep(dt, flight);
        }
        ++step;
    }
    state.SetItemsProcessed(state.iterations() * fleet);
}
BENCHMARK(BM_PeerStep);

// A fleet replaying an hour of fixes every 4 s, stepped from its start.
template <class Aircraft>
std::vector<std::unique_ptr<Aircraft>> replayFleet() {
    std::vector<std::unique_ptr<Aircraft>> fleet_of;
    for (int k = 0; k < fleet; ++k) {
        auto a = std::make_unique<Aircraft>();
        a->samples_per_fix_ = 5;
        for (int i = 0; i < 900; ++i) {
            double lat, lon, alt;
            circleOf(k).at(4.0 * i, lat, lon, alt);
            a->addFix(lat, lon, alt, 36000.0 + 4.0 * i);
        }
        a->start_time_ = 36010.0;
        a->curr_time_ = 36010.0;
        fleet_of.push_back(std::move(a));
    }
    return fleet_of;
}

void BM_ScriptStep(benchmark::State& state) {
    StillAirFlight flight;
    auto gliders = replayFleet<VskScriptAircraft>();
    for (auto& g : gliders) g->start();
    for (auto _ : state) {
        for (auto& g : gliders) g->timeStep(dt, flight);
    }
    state.SetItemsProcessed(state.iterations() * fleet);
}
BENCHMARK(BM_ScriptStep);

void BM_TrackingStep(benchmark::State& state) {
    StillAirFlight flight;
    auto gliders = replayFleet<VskTrackingAircraft>();
    for (auto& g : gliders) g->timeStep(0.0, flight);  // the queued fixes join the track
    for (auto _ : state) {
        for (auto& g : gliders) g->timeStep(dt, flight);
    }
    state.SetItemsProcessed(state.iterations() * fleet);
}
BENCHMARK(BM_TrackingStep);

void BM_ReplayLoad10h(benchmark::State& state) {
    char const* tmp = std::getenv("TMPDIR");
    std::string const path =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/vt_bench_replay." + std::to_string(getpid()) + ".igc";
    {
        IGC::LogFile log;
        log.date_ = IGC::Date(17, 12, 26);
        for (int i = 0; i < 9000; ++i) {
            double lat, lon, alt;
            circleOf(0).at(4.0 * i, lat, lon, alt);
            int const s = 9 * 3600 + 4 * i;
            log.addFix(s / 3600, s / 60 % 60, s % 60, lat, lon, static_cast<int>(alt), static_cast<int>(alt), 'A');
        }
        log.save(path);
    }
    StillAirFlight flight;
    std::size_t samples = 0;
    for (auto _ : state) {
        VskScriptAircraft a;
        if (!a.loadIGCLog(path, flight.terrain(), false, false)) state.SkipWithError("load failed");
        samples = a.fixes_.size();
    }
    state.counters["samples"] = static_cast<double>(samples);
    std::remove(path.c_str());
}
BENCHMARK(BM_ReplayLoad10h)->Unit(benchmark::kMillisecond);

// The crafted 15 KB file of 400 fixes a day apart (sim/others/tests/data):
// its track stays within the budget per fix, its day-long gaps unfilled.
void BM_ReplayLoadDayApart(benchmark::State& state) {
    std::string const path = VT_SOURCE_DIR "/sim/others/tests/data/dayapart.igc";
    StillAirFlight flight;
    std::size_t samples = 0;
    {
        benchsupport::QuietStderr quiet;
        for (auto _ : state) {
            VskScriptAircraft a;
            if (!a.loadIGCLog(path, flight.terrain(), false, false)) state.SkipWithError("load failed");
            samples = a.fixes_.size();
        }
    }
    state.counters["samples"] = static_cast<double>(samples);
}
BENCHMARK(BM_ReplayLoadDayApart)->Unit(benchmark::kMillisecond);

}  // namespace
