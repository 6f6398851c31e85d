/*
 * Sets up the cameras of a settable flight view and keeps its choice of aircraft within the list.
 */
#include "FakeFlightView.h"

#include <algorithm>

namespace vttest {

FakeFlightView::FakeFlightView() {
    cockpit_cam_.setMode(VskCamera::CAM_INSIDE);
    spot_cam_.setMode(VskCamera::CAM_SPOT);
    flyby_cam_.setMode(VskCamera::CAM_FLYBY);
    fixed_cam_.setMode(VskCamera::CAM_FIXED);
    // The cast gives the braced list a single element type, without which it would not compile.
    for (VskCamera* c : {&cockpit_cam_, &spot_cam_, &flyby_cam_, &fixed_cam_, static_cast<VskCamera*>(&chase_cam_)})
        c->setOptions(&options_);
}

void FakeFlightView::addAircraft(VskAircraft* aircraft) {
    aircraft_.push_back(aircraft);
    // Only the first aircraft sets both pointers; later ones just join the list.
    if (!player_) player_ = viewed_ = aircraft;
}

void FakeFlightView::chooseAircraft(VskAircraft* aircraft) {
    // An aircraft not in the list changes neither the view nor following_.
    if (std::find(aircraft_.begin(), aircraft_.end(), aircraft) == aircraft_.end()) return;
    viewed_ = aircraft;
    following_ = true;
}

void FakeFlightView::padlockAircraft(VskAircraft const* aircraft) {
    // A pointer not in the list, such as null, leaves the earlier target in place.
    if (std::find(aircraft_.begin(), aircraft_.end(), aircraft) != aircraft_.end()) padlocked_ = aircraft;
}

bool FakeFlightView::isTowPlane(VskAircraft const* aircraft) const {
    return std::find(tow_planes_.begin(), tow_planes_.end(), aircraft) != tow_planes_.end();
}

}  // namespace vttest
