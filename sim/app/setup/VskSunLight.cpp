/*
 * Writes the sun vector as the light's position with w 0, making it directional.
 */
#include "setup/VskSunLight.h"

#include "NyxLightSource.h"

void Vsk::aimSunLight(NyxLightSource& light, AmxVector3d const& sun) {
    light.position_[0] = static_cast<float>(sun.x);
    light.position_[1] = static_cast<float>(sun.y);
    light.position_[2] = static_cast<float>(sun.z);
    light.position_[3] = 0.0f;
}
