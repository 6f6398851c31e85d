/*
 * Works out sunlight, clock times, physics steps, frame pacing, start-gate notices and the depth
 * range from plain numbers. The functions keep no state of their own: splitPhysics() returns the
 * remainder for the caller to pass back, and checkStartGate() updates the StartGate it is given.
 */
#include "setup/VskFlightRules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "VskConstants.h"

namespace Vsk {

namespace {

float clampf(double v, double lo, double hi) { return static_cast<float>(std::clamp(v, lo, hi)); }

}  // namespace

// Full light from 2 degrees up, the floor of 0.1 from -16 down; the flare fades from 1 at 2
// degrees to 0 at the horizon.
SunLight sunLight(double e) {
    SunLight s;
    s.level = clampf(e / 20.0 + 0.9, 0.1, 1.0);
    s.ambient = 0.2f * s.level;
    s.flare = clampf(e * 0.5, 0.0, 1.0);
    return s;
}

// Down is positive, hence the minus: -0.5 gives 30 degrees. The clamp keeps a component rounded
// just past 1 from making asin return NaN.
double sunElevation(double down) { return -std::asin(std::clamp(down, -1.0, 1.0)) * 180.0 / M_PI; }

std::uint32_t simTimeOf(int hour, int minute, int second) {
    return static_cast<std::uint32_t>(hour * 3600 + minute * 60 + second) * 1000u;
}

int dayOfYear(int month, int day) { return (month - 1) * 30 + day; }

PhysicsSteps splitPhysics(double remainder, double frame_time, double step) {
    PhysicsSteps p;
    double const total = remainder + frame_time;
    // Written as negations so that NaN is caught too. With an unusable step, a valid total is
    // carried on whole.
    if (!(step > 0.0) || !(total > 0.0) || !std::isfinite(total)) {
        p.remainder = std::isfinite(total) && total > 0.0 ? total : 0.0;
        return p;
    }
    // A step's worth lost to rounding in the division is still a step.
    double const n = std::floor(total / step + 1e-9);
    p.count = static_cast<int>(std::min(n, 1e6));
    // A total of 0.025 with a step of 0.01 gives 2 steps and carries 0.005. The max stops a step
    // granted by the rounding allowance from leaving a negative remainder.
    p.remainder = std::max(0.0, total - p.count * step);
    return p;
}

double frameTime(double elapsed, double time_scale) {
    if (!(elapsed > 0.0) || !std::isfinite(elapsed)) return 0.0;
    // The cap grows with the time scale: at 4 a frame may advance 4 simulated seconds.
    double const cap = max_frame_real * (time_scale > 0.0 ? time_scale : 1.0);
    return std::min(elapsed, cap);
}

double fixedRateWait(double interval, double period) {
    double const wait = period - interval;
    // At most one period: a backwards clock never holds the flight longer.
    return wait > 0.0 ? std::min(wait, period) : 0.0;
}

GateNotice checkStartGate(StartGate& gate, std::uint32_t t_ms, int open_time, bool race) {
    GateNotice notice;
    std::uint32_t const t = t_ms / 1000u;
    long const u = open_time;
    if (static_cast<long>(t) >= u) {
        gate.open = true;
        notice.text = race ? "The race has started!" : "The start gate is open!";
        notice.seconds = 3.0;
    } else {
        long const d = u - static_cast<long>(t);
        // Comparing with last_second gives one countdown notice per second, not one per frame.
        if (d <= 11 && static_cast<double>(t) != gate.last_second && race) {
            char text[64];
            std::snprintf(text, sizeof text, "Race Start in %ld seconds", d);
            notice.text = text;
            notice.seconds = 0.8;
        } else if (d <= 60 && !gate.warned_60s) {
            notice.text = "The start gate will open in 60 seconds!";
            notice.seconds = 2.0;
            // Also keeps the three-minute notice from following this one.
            gate.warned_60s = true;
        } else if (d <= 180 && !gate.warned_3min && !gate.warned_60s) {
            notice.text = "The start gate will open in 3 minutes!";
            notice.seconds = 2.0;
            gate.warned_3min = true;
        }
    }
    gate.last_second = t;
    return notice;
}

double farPlane(double height, double visibility, bool overview) {
    double const h = height > 50.0 ? height : 50.0;
    double f = std::sqrt((earth_radius + h) * h);
    if (!overview) f = std::min(f, visibility);
    // Applied last, so it overrides a lower visibility: 5000 m still gives 20100.
    return std::max(f, 20100.0);
}

double nearPlane(bool outside_view, double camera_distance, double model_radius) {
    double n = 1.0;
    // A camera 10.7 m from a model of radius 10 gives 0.7.
    if (outside_view) n = std::min(1.0, camera_distance - model_radius);
    return std::max(n, 0.5);
}

}  // namespace Vsk
