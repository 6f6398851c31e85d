#pragma once
// The human pilot's vision under sustained load: high positive g drives the
// stress one way (black-out), negative g the other (red-out), and normal
// flight lets it recover. Stepped last in each of the aircraft's steps.

#include "hooks/VskPilot.h"

class VskHumanPilot : public VskPilot {
public:
    bool initialize();
    void timeStep(double dt, VskAircraft& aircraft, VskFlightContext const& context) override;
    // One step at the load factor n (g, 1 in level flight).
    void step(double dt, double n);

    double blackout_level_ = 0.0;  // > 0 black-out, < 0 red-out
    double stress_ = 0.0;          // within [-2, 2]
    double awareness_level_ = 1.0;
};
