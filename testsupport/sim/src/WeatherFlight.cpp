#include "WeatherFlight.h"

#include <cmath>

#include "Amx.h"
#include "VskSituation.h"
#include "VskThermal.h"

namespace vttest {

namespace {

constexpr double half_extent = 0.5;  // degrees of latitude, about 55 km
// The weather clock starts late enough that thermals born long ago keep a
// start time of their own.
constexpr double clock_start = 100000.0;  // s

VskGeoBounds around(double lat, double lon) {
    double const d_lon = half_extent / std::cos(lat * Amx::deg_to_rad);
    return VskGeoBounds{lat - half_extent, lon - d_lon, lat + half_extent, lon + d_lon};
}

}  // namespace

WeatherFlight::WeatherFlight(double lat, double lon, double elevation)
    : ground_(elevation), air_(&ground_, around(lat, lon)) {
    VskSituation weather;
    // Still air at every height, and no weather items drawn at random.
    weather.wind_layers.push_back({0.0, 0.0, 0.0});
    weather.max_num_thermals = 0;
    weather.max_num_sink = 0;
    weather.terrainId.clear();
    air_.initialize(weather);
    air_.setWeatherTime(static_cast<std::int64_t>(clock_start * 1000.0));
}

WeatherFlight::~WeatherFlight() = default;

VskThermal* WeatherFlight::addThermal(double lat, double lon, double height, double radius, double strength,
                                      double lifetime, double life_fraction) {
    if (!(lifetime > 0.0) || !(life_fraction >= 0.0 && life_fraction < 1.0)) return nullptr;
    double const now = static_cast<double>(air_.clock().now()) / 1000.0;
    double const start = now - life_fraction * lifetime;
    // The start is handed over in seconds; before the clock's beginning it
    // would mean "now".
    if (start < 0.0) return nullptr;
    return air_.addThermal(lat, lon, ground_.elevation(), height, radius, strength, 0.0, lifetime, start);
}

}  // namespace vttest
