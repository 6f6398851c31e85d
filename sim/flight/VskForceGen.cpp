#include "VskForceGen.h"

#include <cmath>

#include "VskAircraftState.h"

VskForceGen::~VskForceGen() = default;

void VskForceGen::calcLocalState(VskAircraftState const& state) {
    calcVelocity(state.v_body_, state.omega_);
    calcAbsVelocity();
}

void VskForceGen::calcMoments() {
    AmxVector3d const r(point_.x, point_.y, point_.z);
    moment_ = r.cross(force_);
}

#include "hooks/VskTowHook.h"

VskTowHook::~VskTowHook() = default;
