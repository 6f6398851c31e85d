#pragma once
// The drawn shape of a rope or cable between two ends: a parabola sagging
// by the slack (length minus the span, halved) along the down direction, or
// a straight line when there is no slack.

#include <vector>

#include "AmxPoint.h"
#include "AmxVector.h"

// Fills points with a..b (relative to the rendering origin) for a cable of
// the given length; up is the local up direction. Returns the number of
// points in use: segments + 1 when it sags, else 2. points must hold
// segments + 1 points.
int buildCableShape(AmxPoint3d const& a, AmxPoint3d const& b, double length, AmxVector3d const& up, int segments,
                    std::vector<AmxPoint3f>& points);
