#pragma once
// The per-step driver of an aerotow: the rope's step, and the wing holder
// while the glider stands.

#include "launch/VskWingHolder.h"

class VskAircraft;
class VskTowRope;

class VskAerotow {
public:
    void update(double dt, VskTowRope& rope, VskAircraft& towplane, VskAircraft& glider);
    // The tow is over: the wing holder lets go.
    void end(VskAircraft& glider) { holder_.release(glider); }

    VskWingHolder holder_;
};
