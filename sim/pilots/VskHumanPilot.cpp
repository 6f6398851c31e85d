/*
 * Turns the load factor of each step into a stress that builds above 3 g or below 0 g and decays
 * towards zero, and derives the vision level from it.
 */
#include "VskHumanPilot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "VskAircraft.h"

bool VskHumanPilot::initialize() {
    std::fputs("VskHumanPilot: Initializing \n", stderr);
    return true;
}

void VskHumanPilot::timeStep(double dt, VskAircraft& aircraft, VskFlightContext const& /*context*/) {
    step(dt, -aircraft.calcGForce().z);
}

void VskHumanPilot::step(double dt, double n) {
    // A broken load (a diverged state) must not poison the stress for good.
    if (!std::isfinite(n) || !(dt > 0.0)) return;
    double const e = n - 1.0;
    double r = -0.3 * stress_;
    // A steady 5 g pulls at 0.06 per second and settles at -0.4, short of the 0.5 threshold.
    if (e > 2.0) r = -0.015 * (e - 2.0) * (e - 2.0) - 0.15 * stress_;
    else if (e < -1.0) r = 0.015 * (e + 1.0) * (e + 1.0) - 0.15 * stress_;
    stress_ = std::clamp(stress_ + dt * r, -2.0, 2.0);
    if (stress_ > 0.5) blackout_level_ = 0.5 - stress_;
    else if (stress_ < -0.5) blackout_level_ = -0.5 - stress_;
}
