#pragma once
// The sun as the light of the flight's lit models (aircraft, buildings and
// windsocks on the ground): a light source hung under the local
// north-east-down frame of the view, shining from the sun's direction.

#include "AmxVector.h"

class NyxLightSource;

namespace Vsk {

// Points the light from the sun's direction (north-east-down, towards the
// sun). The source's own position: the drawing turns it into the light's
// eye-space position each frame and overwrites whatever that held.
void aimSunLight(NyxLightSource& light, AmxVector3d const& sun);

}  // namespace Vsk
