// Airspace lookup under the mouse: the two-dimensional isInside over 2000
// airspaces (polygons of 4 to 40 points and circles of 1 to 20 NM, scattered
// over a 6 x 8 degree region) at 200 000 random positions in that region.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "airspace/VskAirspace.h"
#include "airspace/VskAirspaceCircle.h"
#include "airspace/VskAirspacePolygon.h"
#include "Amx.h"

namespace {

constexpr double south = 45.0, north = 51.0, west = 5.0, east = 13.0;

KbxRef<VskAirspace> makeAirspace(int count) {
    std::mt19937 gen(4711);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    KbxRef<VskAirspace> airspace = new VskAirspace;
    for (int i = 0; i < count; ++i) {
        KbxRef<VskAirspaceItem> item = new VskAirspaceItem;
        item->category_ = 1 + static_cast<int>(u(gen) * 13.0) % 13;
        double const lat = south + (north - south) * u(gen);
        double const lon = west + (east - west) * u(gen);
        if (i % 2 == 0) {
            KbxRef<VskAirspaceCircle> c = new VskAirspaceCircle;
            c->center_lat_ = lat;
            c->center_lon_ = lon;
            c->radius_ = (1.0 + 19.0 * u(gen)) * 1852.0;
            item->geometries_.push_back(c);
        } else {
            // A star-shaped outline around (lat, lon).
            KbxRef<VskAirspacePolygon> p = new VskAirspacePolygon;
            int const n = 4 + static_cast<int>(u(gen) * 37.0);
            double const size = 0.05 + 0.3 * u(gen);
            for (int k = 0; k < n; ++k) {
                double const a = Amx::twopi * k / n;
                double const r = size * (0.5 + 0.5 * u(gen));
                p->poly_.append(
                    0, AmxPoint3d(lon + r * std::cos(a) / std::cos(lat * Amx::deg_to_rad), lat + r * std::sin(a), 0.0));
            }
            item->geometries_.push_back(p);
        }
        airspace->items_.push_back(item);
    }
    return airspace;
}

void BM_AirspaceIsInside2D(benchmark::State& state) {
    KbxRef<VskAirspace> const airspace = makeAirspace(2000);
    std::mt19937 gen(815);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<std::pair<double, double>> points(200000);
    for (auto& p : points) p = {south + (north - south) * u(gen), west + (east - west) * u(gen)};

    std::size_t i = 0;
    long hits = 0;
    for (auto _ : state) {
        VskAirspaceItem* item = nullptr;
        auto const& p = points[i];
        hits += airspace->isInside(p.first, p.second, item);
        benchmark::DoNotOptimize(item);
        if (++i == points.size()) i = 0;
    }
    state.counters["hit_rate"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
}
// One pass over the 200 000 positions; the time shown is per query.
BENCHMARK(BM_AirspaceIsInside2D)->Iterations(200000)->Unit(benchmark::kMicrosecond);

}  // namespace
