#include "FakeFlightView.h"

namespace vttest {

FakeFlightView::FakeFlightView() {
    cockpit_cam_.setMode(VskCamera::CAM_INSIDE);
    spot_cam_.setMode(VskCamera::CAM_SPOT);
    flyby_cam_.setMode(VskCamera::CAM_FLYBY);
    fixed_cam_.setMode(VskCamera::CAM_FIXED);
    for (VskCamera* c : {&cockpit_cam_, &spot_cam_, &flyby_cam_, &fixed_cam_, static_cast<VskCamera*>(&chase_cam_)})
        c->setOptions(&options_);
}

void FakeFlightView::addAircraft(VskAircraft* aircraft) {
    aircraft_.push_back(aircraft);
    if (!player_) player_ = viewed_ = aircraft;
}

}  // namespace vttest
