// Out-of-line destructors of the interfaces between the mass model and the
// engine, the aircraft kinds and the spray particle system.
#include "hooks/VskParticleHook.h"
#include "hooks/VskRemoteMotion.h"
#include "mass/VskFuelBurner.h"

VskFuelBurner::~VskFuelBurner() = default;
VskParticleHook::~VskParticleHook() = default;
VskRemoteMotion::~VskRemoteMotion() = default;
