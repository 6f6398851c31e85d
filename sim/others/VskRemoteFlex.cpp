/*
 * Derives a wing load from mass and measured acceleration and hands it to the aircraft's own flex
 * step.
 */
#include "VskRemoteFlex.h"

#include "VskAircraft.h"
#include "VskConstants.h"

namespace VskRemoteFlex {

void step(VskAircraft& aircraft, double dt) {
    double constexpr slow = 13.8889;  // m/s (50 km/h): the flex fades out below
    AmxVector3d const specific = aircraft.accel_ned_ - AmxVector3d(0.0, 0.0, Vsk::gravity_accel);
    double force = aircraft.totalMass() * (aircraft.local_to_body_ * specific).z;
    // The factor falls from 1 at slow through 0 at half of it to -1 at rest, where the load
    // reverses and the wings droop.
    if (aircraft.tas_ < slow) force *= 2.0 * aircraft.tas_ / slow - 1.0;
    aircraft.stepWingFlex(dt, force);
}

}  // namespace VskRemoteFlex
