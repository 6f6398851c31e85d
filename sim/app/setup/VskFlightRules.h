#pragma once
// The flight module's rules that are plain arithmetic: the light of the sun
// by its elevation, the simulated time of a clock time, how a frame's time
// splits into physics steps, the start-gate notices and the depth range of
// the world pass. Kept apart so each is tested alone.

#include <cstdint>
#include <string>

namespace Vsk {

// The multiplayer server's flag byte: every permission until a server
// sends its own (0x1 thermal visuals, 0x2 track ribbons, 0x20 the
// simulated time of day runs).
inline int server_flags = 0xff;

// Daylight by the sun's elevation (degrees): light level k in [0.1, 1]
// (k = e/20 + 0.9), ambient 0.2 k and the lens-flare / sun-glare scale
// in [0, 1] (e / 2).
struct SunLight {
    float level = 1.0f;
    float ambient = 0.2f;
    float flare = 1.0f;
};
SunLight sunLight(double elevation_deg);
// The sun's elevation in degrees from its north-east-down direction.
double sunElevation(double down_component);

// Milliseconds of the day for a clock time (not wrapped).
std::uint32_t simTimeOf(int hour, int minute, int second);
// Day of the year with months of 30 days.
int dayOfYear(int month, int day);

// One frame's physics: the whole steps that the carried remainder and the
// frame time hold, and the remainder carried to the next frame.
struct PhysicsSteps {
    int count = 0;
    double remainder = 0.0;
};
PhysicsSteps splitPhysics(double remainder, double frame_time, double step);

// The simulated time a frame may advance: the clock's time, at most
// max_frame_real seconds of real time at the time scale. A frame held up
// (a busy machine, a slow load) then slows the flight for a moment instead
// of asking the next frame for ever more physics steps, each frame longer
// than the last. Slow frames of a software renderer stay well below it.
inline constexpr double max_frame_real = 1.0;  // s
double frameTime(double elapsed, double time_scale);
// Fixed-rate frames (movie recording): the seconds still to wait after a
// measured interval so that the frame lasts the period; 0 when the frame
// already took that long (or the interval is not a number).
double fixedRateWait(double interval, double period);

// The start gate's state between frames.
struct StartGate {
    bool open = false;
    bool warned_3min = false;
    bool warned_60s = false;
    double last_second = 0.0;
};
// A notice of the gate: its text and how long it shows (s); empty when none.
struct GateNotice {
    std::string text;
    double seconds = 0.0;
};
// One frame's check at simulated second t of a gate opening at second
// open_time; race: a race start (counts down the last 11 seconds).
GateNotice checkStartGate(StartGate& gate, std::uint32_t t, int open_time, bool race);

// The world pass's far plane (m): the horizon distance at height h (raised
// to 50 m), held within the visibility unless the overview camera is in
// use, and never nearer than 20100 m.
double farPlane(double height, double visibility, bool overview);
// The near plane (m): 1 m, or less when an outside camera is closer to the
// viewed model's surface; never below 0.5 m.
double nearPlane(bool outside_view, double camera_distance, double model_radius);

}  // namespace Vsk
