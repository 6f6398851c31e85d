#pragma once
// The drawn shape of a rope or cable between two ends: a parabola sagging
// by the slack (length minus the span, halved) along the down direction, or
// a straight line when there is no slack.

#include <vector>

#include "AmxPoint.h"
#include "AmxVector.h"

class VskAircraft;
class VskTowHook;

// Fills points with a..b (relative to the rendering origin) for a cable of
// the given length; up is the local up direction. Returns the number of
// points in use: segments + 1 when it sags, else 2. points must hold
// segments + 1 points.
int buildCableShape(AmxPoint3d const& a, AmxPoint3d const& b, double length, AmxVector3d const& up, int segments,
                    std::vector<AmxPoint3f>& points);

// A hook point of the aircraft (reference axes) in earth-centred axes.
AmxPoint3d hookPointEcef(VskAircraft const& aircraft, AmxPoint3d const& hook);

// A rope or cable force on a hook, body axes, with its moment about the
// centre of gravity.
void applyHookForce(VskAircraft const& aircraft, VskTowHook& hook, AmxVector3d const& force);
