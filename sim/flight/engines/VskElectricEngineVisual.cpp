/*
 * Animates the pylon, doors and propeller of a peer's aircraft from its throttle alone. Each step
 * lets the shared pylon sequence choose the phase, sets or slows the propeller speed directly
 * instead of integrating torques, and then publishes the positions.
 */
#include "engines/VskElectricEngineVisual.h"

#include <cstdio>
#include <fstream>

#include "Amx.h"
#include "VskAircraft.h"
#include "hooks/VskPeerAircraft.h"

VskPeerAircraft::~VskPeerAircraft() = default;

VskElectricEngineVisual::VskElectricEngineVisual()
    : pylon_extension_(pylon_.extension_),
      pylon_door_a_(pylon_.door_a_),
      pylon_door_b_(pylon_.door_b_),
      pot_extend_(pylon_.pot_extend_) {}

VskElectricEngineVisual::~VskElectricEngineVisual() = default;

bool VskElectricEngineVisual::initialize(char const* file, VskAircraft&) {
    std::ifstream in(file ? file : "");
    if (!in) {
        std::fputs("couldn't open config file\n", stderr);
        return false;
    }
    std::fputs("ElectricEngineVisual: Done \n", stderr);
    return true;
}

void VskElectricEngineVisual::timeStep(double dt, VskAircraft const& aircraft, VskAtmosphere const&) {
    // For other aircraft the step ends here, leaving positions and flags as they were.
    if (!aircraft.asPeerAircraft()) return;
    double const throttle = aircraft.throttle();
    double& w = prop_omega_;

    switch (pylon_.step(dt, throttle, *this)) {
    case VskEnginePylon::Phase::SpinDown: {
        bool const forward = w > 0.0;
        if (forward) {
            // From 1000 rpm this takes 2 s; once the speed is no longer positive, park() takes
            // over the turning.
            w += -52.35987755982988 * dt;  // 500 rpm per second
            prop_angle_ += w * dt;
            if (prop_angle_ > Amx::twopi) prop_angle_ -= Amx::twopi;
        }
        pylon_.park(dt, forward, *this);
        break;
    }
    case VskEnginePylon::Phase::Running:
        parking_ = false;
        pylon_.closeDoorsWhileRunning(dt);
        // Speed follows the lever without lag: half throttle gives 826 rpm, or 86.5 rad/s.
        w = throttle * 1652.3 * Amx::twopi / 60.0;
        prop_angle_ += w * dt;
        break;
    case VskEnginePylon::Phase::Moving:
        break;
    }
    omega_ = prop_omega_;
    pylon_.publish(*this);
}
