#include "VskForceGen.h"

#include <cmath>

#include "VskAircraftState.h"

VskForceGen::~VskForceGen() = default;

void VskForceGen::calcLocalState(VskAircraftState const& state) {
    calcVelocity(state.v_body_, state.omega_);
    calcAbsVelocity();
}

void VskForceGen::calcVelocity(AmxVector3d const& v, AmxVector3d const& omega) {
    AmxVector3d const r(point_.x, point_.y, point_.z);
    v_local_ = v + omega.cross(r);
}

void VskForceGen::calcAbsVelocity() {
    speed2_ = v_local_.length2();
    speed_ = std::sqrt(speed2_);
}

void VskForceGen::calcMoments() {
    AmxVector3d const r(point_.x, point_.y, point_.z);
    moment_ = r.cross(force_);
}

#include "hooks/VskTowHook.h"

VskTowHook::~VskTowHook() = default;
