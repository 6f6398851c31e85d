#pragma once
// Process-wide simulation clock, written by the flight module on the main
// thread and read by aircraft, weather and pilots.

#include <cstdint>

namespace Vsk {

// Milliseconds of the simulated day, advanced by each frame's time.
extern std::uint32_t sim_time;
// Simulation speed factor; 1 is real time.
extern double time_scale;

// The speed factors a flight may run at.
struct TimeScaleRange {
    double min;
    double max;
};
inline constexpr TimeScaleRange flight_time_scale{0.5, 64.0};
// The replay viewer's playback speeds.
inline constexpr TimeScaleRange viewer_time_scale{0.5, 32.0};

}  // namespace Vsk
