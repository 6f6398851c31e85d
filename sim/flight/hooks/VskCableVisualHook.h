#pragma once
// The picture of a tow rope or winch cable: the physics rebuilds the sagging
// polyline once per frame and hands it over; the scene side draws it (and a
// winch's parachute). Headless flights have none.

#include <vector>

#include "AmxPoint.h"
#include "AmxVector.h"

class VskCableVisualHook {
public:
    virtual ~VskCableVisualHook();

    // The first count points, relative to the rendering origin.
    virtual void updateLine(std::vector<AmxPoint3f> const& points, int count) = 0;
    // The free end of a winch cable: its place relative to the rendering
    // origin, the unit vector toward the winch, the down direction, and
    // whether the parachute is open (the cable released).
    virtual void updateEnd(AmxPoint3d const& /*end*/, AmxVector3d const& /*to_winch*/,
                           AmxVector3d const& /*down*/, bool /*released*/) {}
};
