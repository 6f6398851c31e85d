#pragma once
// A shadow's light pointed at the sun, shared by everything that casts one
// (the aircraft, the winch).

#include "AmxPoint.h"

class TzxShadowObject;

// sun_dir (any length, local north-east-down) normalised into the shadow's
// light; a changed direction marks its map for rendering again. False, with
// the shadow untouched, when sun_dir has no usable length (zero or not
// finite).
bool vskAimShadowAtSun(TzxShadowObject& shadow, AmxVector3d const& sun_dir);
