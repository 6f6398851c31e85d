// Scoring a whole flight against a task, as a replay or a rewound flight does:
// a 5-hour track of 36 000 fixes (one every 0.5 s) over a 5-point task with a
// line start, a sector, two cylinders and a finish cylinder.

#include "Amx.h"
#include "BenchCommon.h"
#include "task/VskFix.h"
#include "task/VskTask.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr double deg_m = 111120.0;  // metres per degree of latitude
constexpr double t0 = 36000.0;      // 10:00

VskTaskPoint tp(double lat, double lon, int oz, double radius, double angle1 = 0.0) {
    VskTaskPoint p;
    p.latitude = lat;
    p.longitude = lon;
    p.oz = oz;
    p.radius = radius;
    p.angle1 = angle1;
    return p;
}

VskTask makeTask() {
    VskTask task;
    task.tps_ = {
        tp(47.00, 8.00, VskTaskPoint::LINE, 5000, 30),
        tp(47.40, 8.30, VskTaskPoint::SECTOR, 3000, 0),
        tp(47.30, 8.90, VskTaskPoint::CYLINDER, 500),
        tp(46.90, 8.70, VskTaskPoint::CYLINDER, 1000),
        tp(47.00, 8.00, VskTaskPoint::CYLINDER, 3000),
    };
    task.tps_[1].angle2 = 45;
    task.tps_[1].name = "Sector";
    return task;
}

// Along the task's points (and 1 km beyond the sector's point), at constant
// ground speed with 150 m thermal circles every few minutes, 36 000 fixes.
std::vector<VskFix> makeFlight(VskTask const& task) {
    struct P {
        double lat, lon;
    };
    std::vector<P> path = {{46.98, 7.99}};
    for (std::size_t i = 0; i < task.tps_.size(); ++i) {
        path.push_back({task.tps_[i].latitude, task.tps_[i].longitude});
        if (i == 1) path.push_back({task.tps_[i].latitude + 1000 / deg_m, task.tps_[i].longitude});
    }
    std::vector<double> along = {0.0};
    for (std::size_t i = 1; i < path.size(); ++i) {
        double const dn = (path[i].lat - path[i - 1].lat) * deg_m;
        double const de = (path[i].lon - path[i - 1].lon) * deg_m * std::cos(path[i].lat * Amx::deg_to_rad);
        along.push_back(along.back() + std::hypot(dn, de));
    }
    int const n = 36000;
    std::vector<VskFix> fixes(n);
    std::size_t seg = 1;
    for (int k = 0; k < n; ++k) {
        double const s = along.back() * k / (n - 1);
        while (seg + 1 < along.size() && s > along[seg]) ++seg;
        double const f = (s - along[seg - 1]) / (along[seg] - along[seg - 1]);
        double lat = path[seg - 1].lat + f * (path[seg].lat - path[seg - 1].lat);
        double lon = path[seg - 1].lon + f * (path[seg].lon - path[seg - 1].lon);
        double const t = 0.5 * k;
        if (std::fmod(t, 600.0) < 120.0) {  // circling two minutes in ten
            double const a = t * Amx::twopi / 30.0;
            lat += 150 * std::sin(a) / deg_m;
            lon += 150 * std::cos(a) / (deg_m * std::cos(lat * Amx::deg_to_rad));
        }
        fixes[k].time = static_cast<float>(t0 + t);
        fixes[k].latitude = lat;
        fixes[k].longitude = lon;
        fixes[k].altitude = 1500.0;
    }
    return fixes;
}

// The scoring reports starts on standard error; keep that out of the figures.
using benchsupport::QuietStderr;

void BM_TaskRescoreFlight(benchmark::State& state) {
    VskTask task = makeTask();
    std::vector<VskFix> const fixes = makeFlight(task);
    double const now = fixes.back().time;
    {
        QuietStderr quiet;
        for (auto _ : state) {
            task.initTaskCalculations();
            task.recalc(now, fixes, static_cast<int>(t0));
            // Not DoNotOptimize(task.dist_achieved_): with this compiler and
            // library pair it hands back a wrong double.
            benchmark::ClobberMemory();
        }
    }
    if (!task.finished_) state.SkipWithError("the flight did not finish the task");
    state.counters["km"] = task.dist_achieved_ / 1000.0;
    state.counters["km/h"] = task.speed_;
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(fixes.size()));
}
BENCHMARK(BM_TaskRescoreFlight)->Unit(benchmark::kMillisecond);

}  // namespace
