#pragma once
// A pilot model stepped by its aircraft: the automatic pilot sets the
// controls first in each step, the human pilot's g-model runs last.

class VskAircraft;
class VskFlightContext;

class VskPilot {
public:
    virtual ~VskPilot();

    virtual void timeStep(double dt, VskAircraft& aircraft, VskFlightContext const& context) = 0;
};
