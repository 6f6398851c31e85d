#pragma once
// The aircraft's side of its water-ballast spray particle system.

#include "AmxPoint.h"
#include "AmxVector.h"

class VskAircraft;

class VskParticleHook {
public:
    virtual ~VskParticleHook();

    // Appends count particles (none when count <= 0) spread along the segment
    // from..to (earth axes, m), moving with velocity (earth axes, m/s).
    virtual void addParticles(int count, AmxPoint3d const& from, AmxPoint3d const& to,
                              AmxVector3d const& velocity) = 0;
    // Ages and moves the particles; shows the system at the aircraft while it
    // holds any and hides it when it holds none.
    virtual void update(double /*dt*/, VskAircraft const& /*aircraft*/) {}
};
