// The AI soaring pilot flying the demo sailplane in a populated thermal
// field over level ground, on a 100 km triangle.
//
// BM_SoaringPilotStep: one glider; the cost of one aircraft step with its
// pilot, on average and at worst (the step that scans the final glide for
// terrain), and what 100 such gliders at 50 Hz take of one core.
//
// BM_SoaringFleetFrame: 100 of them in one flight, some from the start,
// some on later legs and on the final glide, all stepped in every frame.
// The flight is flown three times; each frame counts with its least thread
// processor time over the runs, which leaves the machine's noise out.
// Counters: mean and worst frame (us), their ratio, the first frame (in
// which every pilot wants to plan its task) and the worst after it, the
// share of one core at 50 Hz and the most searches the pilots started in
// one frame (the flight's budget). The weather's own upkeep runs once per
// frame and is timed apart.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "Amx.h"
#include "BenchCommon.h"
#include "LevelBenchGround.h"
#include "TzxGroundQuery.h"
#include "TzxSearchTriangle.h"
#include "VskAircraft.h"
#include "VskAtmosphere.h"
#include "VskDataDir.h"
#include "VskFlightContext.h"
#include "VskGeoMath.h"
#include "VskOptions.h"
#include "VskSearchBudget.h"
#include "VskSituation.h"
#include "VskSoaringPilot.h"
#include "task/VskTask.h"

namespace {

using benchsupport::demoData;
using benchsupport::QuietStderr;
using benchsupport::threadMicros;

constexpr double lat0 = 47.0;
constexpr double lon0 = 8.0;
constexpr double dt = 1.0 / 50.0;

class Day : public VskFlightContext {
public:
    Day() : air_(&ground_, VskGeoBounds{lat0 - 0.8, lon0 - 1.2, lat0 + 0.8, lon0 + 1.2}) {
        VskSituation w;
        w.wind_layers.push_back({0.0, 0.0, 0.0});
        w.max_num_thermals = 600;
        w.thermal_strength = 4.0;
        w.thermal_radius = 400.0;
        w.thermal_ceiling = 2500.0;
        w.thermal_area = 60.0;
        w.max_num_sink = 0;
        w.terrainId.clear();
        srandom(31);
        air_.initialize(w);
        air_.seedCirclingDirections(31);
        air_.setWeatherTime(43200000);
        air_.initThermals(lat0, lon0);
    }
    VskAtmosphere const& atmosphere() const override { return air_; }
    TzxGroundQuery const& terrain() const override { return ground_; }
    VskOptions const& options() const override { return options_; }
    VskSearchBudget* searchBudget() const override { return &budget_; }

    LevelBenchGround ground_{0.0};
    VskAtmosphere air_;
    VskOptions options_;
    mutable VskSearchBudget budget_;
};

VskTaskPoint pointAt(double bearing, double dist, char const* name) {
    double la = 0.0, lo = 0.0;
    VskGeo::destination(lat0 * Amx::deg_to_rad, lon0 * Amx::deg_to_rad, bearing * Amx::deg_to_rad, dist, la, lo);
    VskTaskPoint tp;
    tp.latitude = la * Amx::rad_to_deg;
    tp.longitude = lo * Amx::rad_to_deg;
    tp.name = name;
    return tp;
}

// One glider on a 100 km triangle; items are aircraft steps with the
// pilot. Counters: mean and worst aircraft step with its pilot in
// microseconds, the worst weather update of the same steps, and the share
// of one core that 100 gliders at 50 Hz take.
void BM_SoaringPilotStep(benchmark::State& state) {
    Vsk::data_dir = demoData();
    Day day;
    VskAircraft aircraft;
    std::string const dir = Vsk::data_dir + "/aircraft/stdcirrus";
    if (!aircraft.initialize(dir.c_str(), "aircraft.cfg", day)) {
        state.SkipWithError("no demo sailplane");
        return;
    }
    aircraft.setPosition(lat0, lon0, 1500.0);
    aircraft.updateEarthToLocal(lat0, lon0);
    aircraft.setRotations(0.0, 0.0, 0.0);
    aircraft.setVelocity(100.0 / 3.6);
    VskTask task;
    double const side = 100000.0 / 3.0;
    task.tps_ = {pointAt(0.0, 0.0, "Start"), pointAt(30.0, side, "NE"), pointAt(90.0, side, "E"),
                 pointAt(0.0, 0.0, "Finish")};
    task.curr_tp_ = 0;
    aircraft.task_ = &task;
    auto* pilot = new VskSoaringPilot;
    aircraft.autopilot_ = pilot;
    char file[] = "/tmp/vt_soaring_pilot_XXXXXX";
    int const fd = mkstemp(file);
    bool const ready = fd >= 0 && close(fd) == 0 && pilot->initialize(file);
    if (fd >= 0) unlink(file);
    if (!ready) {
        state.SkipWithError("pilot not initialised");
        return;
    }
    pilot->setSkillLevel(1.0);

    double total = 0.0, worst = 0.0, worst_air = 0.0;
    long steps = 0;
    for (auto _ : state) {
        // The weather's own upkeep (new thermals) is timed apart: it runs
        // once per flight, not per glider.
        double const t0 = threadMicros();
        day.air_.update(dt, aircraft.lat_, aircraft.lon_);
        double const t1 = threadMicros();
        day.budget_.renew(1);
        aircraft.timeStep(dt, day);
        double const us = threadMicros() - t1;
        total += us;
        worst = std::max(worst, us);
        worst_air = std::max(worst_air, t1 - t0);
        ++steps;
        if (!aircraft.active_) state.SkipWithError("landed out before the measurement ended");
    }
    double const mean = steps ? total / steps : 0.0;
    state.counters["mean_us"] = mean;
    state.counters["worst_us"] = worst;
    state.counters["worst_weather_us"] = worst_air;
    state.counters["core_share_100_at_50Hz"] = mean * 100.0 * 50.0 / 1e6;
    state.SetItemsProcessed(steps);
    aircraft.autopilot_ = nullptr;
    aircraft.task_ = nullptr;
    delete pilot;
}
// The whole task, about 73 minutes of flight: the start, climbs, cruise,
// the final glide and the finish.
BENCHMARK(BM_SoaringPilotStep)->Iterations(220000)->Unit(benchmark::kMicrosecond);

// Builds the fleet of BM_SoaringFleetFrame in day; false with the reason
// in why.
bool buildFleet(Day& day, int n, std::vector<std::unique_ptr<VskAircraft>>& fleet, char const*& why) {
    std::string const dir = Vsk::data_dir + "/aircraft/stdcirrus";
    double const side = 100000.0 / 3.0;
    std::vector<VskTaskPoint> const tps = {pointAt(0.0, 0.0, "Start"), pointAt(30.0, side, "NE"),
                                           pointAt(90.0, side, "E"), pointAt(0.0, 0.0, "Finish")};
    QuietStderr quiet;
    char file[] = "/tmp/vt_soaring_fleet_XXXXXX";
    int const fd = mkstemp(file);
    if (fd < 0 || close(fd) != 0) {
        why = "no pilot file";
        return false;
    }
    srandom(77);
    for (int i = 0; i < n; ++i) {
        auto ac = std::make_unique<VskAircraft>();
        if (!ac->initialize(dir.c_str(), "aircraft.cfg", day)) {
            why = "no demo sailplane";
            unlink(file);
            return false;
        }
        // The same logs grow on the same steps in every run.
        ac->fix_growth_seed_ = static_cast<unsigned>(i);
        // A quarter from the start, the others on the second and third
        // legs and the last quarter on the final glide home, each placed
        // somewhere on its leg.
        int const leg = i % 4;
        VskTaskPoint const& from = tps[static_cast<size_t>(leg == 0 ? 0 : leg - 1)];
        VskTaskPoint const& to = tps[static_cast<size_t>(leg)];
        double const f = leg == 0 ? 0.0 : 0.1 + 0.02 * (i % 30);
        double const lat = from.latitude + f * (to.latitude - from.latitude) + 0.003 * ((i * 7) % 11 - 5);
        double const lon = from.longitude + f * (to.longitude - from.longitude) + 0.004 * ((i * 5) % 13 - 6);
        ac->setPosition(lat, lon, 1200.0 + 20.0 * (i % 31));
        ac->updateEarthToLocal(lat, lon);
        ac->setRotations(0.2 * i, 0.0, 0.0);
        ac->setVelocity(100.0 / 3.6);
        auto* task = new VskTask;
        task->tps_ = tps;
        task->curr_tp_ = leg;
        ac->task_ = task;
        auto* pilot = new VskSoaringPilot;
        ac->autopilot_ = pilot;
        if (!pilot->initialize(file)) {
            why = "pilot not initialised";
            unlink(file);
            return false;
        }
        pilot->setSkillLevel(0.8 + 0.004 * (i % 50));
        fleet.push_back(std::move(ac));
    }
    unlink(file);
    return true;
}

// The flight is deterministic, so each frame costs the same work in every
// run; what a run adds beyond it (another process on the core, the
// hypervisor taking the processor away) lands on different frames. Each
// frame's figure is its least over the runs.
constexpr int fleet_runs = 3;
constexpr int fleet_frames = 30000;  // ten minutes of flight

void BM_SoaringFleetFrame(benchmark::State& state) {
    int const n = static_cast<int>(state.range(0));
    Vsk::data_dir = demoData();
    std::vector<double> frame_us(fleet_frames, 1e300);
    double worst_air = 1e300;
    int most_searches = 0, flying = 0;
    for (auto _ : state) {
        for (int run = 0; run < fleet_runs; ++run) {
            Day day;
            std::vector<std::unique_ptr<VskAircraft>> fleet;
            char const* why = nullptr;
            if (!buildFleet(day, n, fleet, why)) {
                state.SkipWithError(why);
                return;
            }
            QuietStderr quiet;  // the pilots report what they do
            double run_worst_air = 0.0;
            for (int f = 0; f < fleet_frames; ++f) {
                double const t0 = threadMicros();
                day.air_.update(dt, fleet.front()->lat_, fleet.front()->lon_);
                double const t1 = threadMicros();
                day.budget_.renew(1);
                for (auto& ac : fleet) ac->timeStep(dt, day);
                double const us = threadMicros() - t1;
                most_searches = std::max(most_searches, day.budget_.taken());
                frame_us[static_cast<size_t>(f)] = std::min(frame_us[static_cast<size_t>(f)], us);
                run_worst_air = std::max(run_worst_air, t1 - t0);
            }
            worst_air = std::min(worst_air, run_worst_air);
            flying = 0;
            for (auto const& ac : fleet) flying += ac->active_ ? 1 : 0;
        }
    }
    double total = 0.0, worst_later = 0.0;
    for (int f = 1; f < fleet_frames; ++f) {
        total += frame_us[static_cast<size_t>(f)];
        worst_later = std::max(worst_later, frame_us[static_cast<size_t>(f)]);
    }
    double const first = frame_us[0];
    total += first;
    double const mean = total / fleet_frames;
    double const worst = std::max(first, worst_later);
    state.counters["mean_frame_us"] = mean;
    state.counters["worst_frame_us"] = worst;
    state.counters["worst_over_mean"] = mean > 0.0 ? worst / mean : 0.0;
    state.counters["first_frame_us"] = first;
    state.counters["worst_later_frame_us"] = worst_later;
    state.counters["worst_weather_us"] = worst_air;
    state.counters["core_share_at_50Hz"] = mean * 50.0 / 1e6;
    state.counters["still_flying"] = flying;
    state.counters["most_searches_in_a_frame"] = most_searches;
    state.SetItemsProcessed(static_cast<int64_t>(fleet_runs) * fleet_frames * n);
}
// Ten minutes of flight for all of them, flown fleet_runs times.
BENCHMARK(BM_SoaringFleetFrame)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
