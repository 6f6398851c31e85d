#pragma once
// Marks an aircraft whose motion comes from outside this simulator (a
// network peer, a replay, a live track): its water flow is not computed here,
// so its ballast spray runs at the tank's nominal rate while a valve is open.
// Such an aircraft answers VskAircraft::asRemoteMotion() with itself.

#include "AmxVector.h"

class VskRemoteMotion {
public:
    virtual ~VskRemoteMotion();

    // The wind the aircraft's recorded track shows (north, east, down, m/s);
    // false when the aircraft has none and the atmosphere's wind applies.
    virtual bool trackWind(AmxVector3d& /*ned*/) const { return false; }
};
