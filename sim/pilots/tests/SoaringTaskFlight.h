#pragma once
// A soaring day for the AI pilot, headless: the weather library's own
// atmosphere with a thermal field drawn from a seed, over ground of simple
// shape, and the demo sailplane released over the start of a triangle.

#include <cmath>
#include <cstdlib>

#include "FakeShapedTerrain.h"
#include "PilotFlight.h"
#include "VskAtmosphere.h"
#include "VskFlightContext.h"
#include "VskGeoMath.h"
#include "VskOptions.h"
#include "VskSearchBudget.h"
#include "VskSituation.h"
#include "task/VskTask.h"

namespace vttest {

// The task point dist metres from (lat, lon) along the bearing (degrees).
inline VskTaskPoint pointAt(double lat, double lon, double bearing, double dist, char const* name) {
    double la = 0.0, lo = 0.0;
    VskGeo::destination(lat * Amx::deg_to_rad, lon * Amx::deg_to_rad, bearing * Amx::deg_to_rad, dist, la, lo);
    VskTaskPoint tp;
    tp.latitude = la * Amx::rad_to_deg;
    tp.longitude = lo * Amx::rad_to_deg;
    tp.name = name;
    return tp;
}

class SoaringDay : public VskFlightContext {
public:
    // Thermals of about strength m/s reaching ceiling metres, drawn from
    // random() after srandom(seed), within about 60 km of (lat, lon); the
    // way each is circled follows the same seed.
    SoaringDay(double lat, double lon, unsigned seed, double strength = 3.0, double ceiling = 2000.0)
        : ground_(lat, lon, 0.0), air_(&ground_, around(lat, lon)) {
        VskSituation weather;
        weather.wind_layers.push_back({0.0, 0.0, 0.0});
        weather.max_num_thermals = 600;
        weather.thermal_strength = strength;
        weather.thermal_radius = 400.0;
        weather.thermal_ceiling = ceiling;
        weather.thermal_area = 60.0;
        weather.max_num_sink = 0;
        weather.terrainId.clear();
        srandom(seed);
        air_.initialize(weather);
        air_.seedCirclingDirections(seed);
        air_.setWeatherTime(static_cast<std::int64_t>(43200.0 * 1000.0));
        air_.initThermals(lat, lon);
        budget_.renew(1);
    }

    VskAtmosphere const& atmosphere() const override { return air_; }
    TzxGroundQuery const& terrain() const override { return ground_; }
    VskOptions const& options() const override { return options_; }
    bool startGateOpen() const override { return true; }
    VskSearchBudget* searchBudget() const override { return &budget_; }

    // One physics step of the weather; the pilots' searches are renewed
    // every search_interval_ steps and run out in between.
    void step(double dt, double lat, double lon) {
        air_.update(dt, lat, lon);
        budget_.renew(++steps_ % search_interval_ == 0 ? 1 : 0);
    }

    FakeShapedTerrain ground_;
    VskAtmosphere air_;
    VskOptions options_;
    mutable VskSearchBudget budget_;
    int search_interval_ = 1;

private:
    int steps_ = 0;

    static VskGeoBounds around(double lat, double lon) {
        double const half = 0.8;
        double const d_lon = half / std::cos(lat * Amx::deg_to_rad);
        return VskGeoBounds{lat - half, lon - d_lon, lat + half, lon + d_lon};
    }
};

}  // namespace vttest
