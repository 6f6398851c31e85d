// The air at a point with 1000 thermals and 1000 sink areas in a 100 km
// square: the atmosphere's quad-tree lookup against evaluating every item.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "Amx.h"
#include "TzxGeo.h"
#include "TzxGroundQuery.h"
#include "TzxSearchTriangle.h"
#include "VskAtmosphere.h"
#include "VskSink.h"
#include "VskSituation.h"
#include "VskThermal.h"

namespace {

// Builds one shared sky when the first benchmark asks for it, then times three lookups over the
// same 4096 prepared points. The Sky constructor fills the atmosphere and the point list before a
// timed loop begins, so set-up stays out of the figures. Two benchmarks ask the atmosphere itself
// for wind and turbulence; the third goes through scanWinds, which visits each thermal and sink in
// turn and gives the wind lookup something to be compared with.
constexpr double lat0 = 45.0;
constexpr double lon0 = 6.0;

// Level ground at 300 m.
class LevelGround : public TzxGroundQuery {
public:
    bool findTriangle(double lat, double lon, TzxSearchTriangle& tri) const override {
        auto at = [](double la, double lo) {
            double const r = Tzx::earth_radius + 300.0;
            return AmxPoint3d(r * std::cos(la * Amx::deg_to_rad) * std::cos(lo * Amx::deg_to_rad),
                              r * std::cos(la * Amx::deg_to_rad) * std::sin(lo * Amx::deg_to_rad),
                              r * std::sin(la * Amx::deg_to_rad));
        };
        // The corner offsets add up to zero in latitude and in longitude, so the queried point is
        // the centroid and lies inside the triangle.
        tri.p0_ = at(lat - 1e-4, lon - 1e-4);
        tri.p1_ = at(lat - 1e-4, lon + 2e-4);
        tri.p2_ = at(lat + 2e-4, lon - 1e-4);
        tri.height_ = 300.0;
        tri.normal_dirty_ = true;
        return true;
    }
    double calcElevation(double, double, double) const override { return 300.0; }
    bool intersectRay(AmxPoint3d const&, AmxVector3d const&, double, AmxPoint3d&) const override { return false; }
};

struct Sky {
    // Declared before atm, which is given its address: members are destroyed in reverse order, so
    // the ground outlives the atmosphere.
    LevelGround ground;
    std::unique_ptr<VskAtmosphere> atm;
    std::vector<AmxPoint3d> points;
    TzxSearchTriangle tri{5.0f};

    Sky() {
        double const half_lat = 50000.0 * Tzx::meters_to_deg;
        // A degree of longitude shrinks with the cosine of the latitude; at 45 degrees the
        // division by 0.707 widens the span about 1.41 times, which keeps the area square in
        // metres.
        double const half_lon = half_lat / std::cos(lat0 * Amx::deg_to_rad);
        atm = std::make_unique<VskAtmosphere>(
            &ground, VskGeoBounds{lat0 - half_lat, lon0 - half_lon, lat0 + half_lat, lon0 + half_lon});
        VskSituation stn;
        stn.wind_layers.push_back({0.0, 270.0, 3.0});
        stn.wind_layers.push_back({2000.0, 250.0, 8.0});
        atm->initialize(stn);
        // Both generators get fixed seeds, random() for code called below that draws from it and
        // gen for the positions, so that runs can be compared.
        srandom(4321);
        std::mt19937 gen(99);
        std::uniform_real_distribution<double> ulat(lat0 - half_lat, lat0 + half_lat);
        std::uniform_real_distribution<double> ulon(lon0 - half_lon, lon0 + half_lon);
        std::uniform_real_distribution<double> radius(250.0, 800.0);
        for (int i = 0; i < 1000; ++i)
            atm->addThermal(ulat(gen), ulon(gen), 305.0, 1800.0, radius(gen), 3.0 + i % 3, 1.0, 1800.0, -1.0);
        for (int i = 0; i < 1000; ++i) atm->createSink(ulat(gen), ulon(gen));
        atm->clock().advance(600.0);
        ground.findTriangle(lat0, lon0, tri);
        std::uniform_real_distribution<double> ualt(400.0, 2200.0);
        // The count must stay a power of two: the benchmarks wrap their index with & 4095.
        for (int i = 0; i < 4096; ++i) points.emplace_back(ulat(gen), ulon(gen), ualt(gen));
    }

    // The same sum with every item evaluated, as without the tree.
    AmxVector3d scanWinds(double lat, double lon, double alt) const {
        double v = 0.0;
        bool any = false;
        auto take = [&](VskAirmass const& m) {
            if (!m.contains(lat, lon)) return;
            double const e = m.eval(lat, lon, alt);
            // The strongest item wins, nothing is added up. The first one is taken as it is, so a
            // lone -2 stays -2 instead of being raised to the initial 0, while -2 and 1.5 give
            // 1.5.
            v = any ? std::max(v, e) : e;
            any = true;
        };
        for (auto const& t : atm->thermals()) take(*t);
        for (auto const& s : atm->sinks()) take(*s);
        AmxVector3d d(0.0, 0.0, 0.0);
        double s = 0.0;
        atm->getWindLayer(alt, d, s);
        AmxVector3d r = d * s;
        // A positive v makes z smaller: rising air is negative z here.
        r.z -= v;
        return r;
    }
};

Sky& sky() {
    // Built on the first call and kept for the rest of the run, so the benchmarks see the same
    // items and points.
    static Sky s;
    return s;
}

void BM_GetWindsQuadTree(benchmark::State& state) {
    Sky& s = sky();
    std::size_t i = 0;
    for (auto _ : state) {
        AmxPoint3d const& p = s.points[i++ & 4095];
        benchmark::DoNotOptimize(s.atm->getWinds(p.x, p.y, p.z, s.tri));
    }
}
BENCHMARK(BM_GetWindsQuadTree);

void BM_GetTurbulenceQuadTree(benchmark::State& state) {
    Sky& s = sky();
    std::size_t i = 0;
    for (auto _ : state) {
        AmxPoint3d const& p = s.points[i++ & 4095];
        benchmark::DoNotOptimize(s.atm->getTurbulence(p.x, p.y, p.z, s.tri));
    }
}
BENCHMARK(BM_GetTurbulenceQuadTree);

void BM_GetWindsScanAllItems(benchmark::State& state) {
    Sky& s = sky();
    std::size_t i = 0;
    for (auto _ : state) {
        AmxPoint3d const& p = s.points[i++ & 4095];
        benchmark::DoNotOptimize(s.scanWinds(p.x, p.y, p.z));
    }
}
BENCHMARK(BM_GetWindsScanAllItems);

}  // namespace
