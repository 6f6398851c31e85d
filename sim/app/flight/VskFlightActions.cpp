// The actions the keyboard, the joystick and the remote control share:
// heading hold, auto rudder, gear and airbrakes with the coupled wheel
// brake. No messages here; the callers that confirm do so themselves.

#include <algorithm>

#include "KbxLogger.h"
#include "TzxGroundQuery.h"
#include "VskAircraft.h"
#include "VskAircraftControls.h"
#include "VskAutoPilot.h"
#include "hooks/VskVisualHook.h"
#include "flight/VskFlightModule.h"

namespace {

VskAutoPilot* autopilotOf(VskAircraft* a) { return a ? dynamic_cast<VskAutoPilot*>(a->autopilot_) : nullptr; }

}  // namespace

void VskFlightModule::holdHeadingAction(double heading) {
    VskAutoPilot* const ap = autopilotOf(player_aircraft_);
    if (!ap) return;
    ap->heading_target_ = heading;
    ap->heading_filter_.reset(heading);
    ap->roll_target_ = 0.0;
    ap->heading_bank_on_ = ap->roll_on_ = ap->roll_reset_ = ap->rudder_on_ = true;
    ap->ground_heading_set_ = false;
}

void VskFlightModule::releaseHeadingAction() {
    VskAutoPilot* const ap = autopilotOf(player_aircraft_);
    if (!ap) return;
    if (!auto_rudder_) ap->ground_heading_set_ = ap->rudder_on_ = false;
    ap->heading_bank_on_ = ap->roll_on_ = ap->roll_reset_ = false;
}

void VskFlightModule::setAutoRudderAction(bool on) {
    VskAircraft* const a = player_aircraft_;
    VskAutoPilot* const ap = autopilotOf(a);
    // The bank hold steers the rudder itself.
    if (ap && ap->roll_on_) return;
    if (a && a->controls_) a->controls_->pedals_ = 0.0;
    auto_rudder_ = on;
    if (ap) {
        ap->ground_heading_set_ = false;
        ap->rudder_on_ = on;
    }
}

void VskFlightModule::setGearAction(bool down, VskAircraft* a) {
    if (!a || !a->controls_) return;
    // Only in the air: the gear's reach above the ground under the aircraft.
    double const ground = terrain().calcElevation(a->lat_, a->lon_, 0.0);
    if (ground == TzxGroundQuery::no_data || a->alt_ - ground <= a->gear_.gear_height_) return;
    if (a->controls_->gear_down_ == down) return;
    Kbx::log.logPrintf(Kbx::LOG_INFO, down ? "Gear going down" : "Gear going up");
    a->gear_.setRetracted(!down);
    a->controls_->gear_down_ = down;
    for (VskVisualHook* v : {a->int_visual_, a->ext_visual_})
        if (v) v->startGearMotion(down);
}

void VskFlightModule::setAirbrakesAction(double value, VskAircraft* a) {
    if (!a || !a->controls_) return;
    VskAircraftControls& c = *a->controls_;
    c.airbrakes_ = value < 0.0 ? 0.0 : (value > 1.0 ? 1.0 : value);
    if (c.wheelbrakes_on_airbrakes_) c.wheel_brake_ = c.airbrakes_ < 0.8 ? 0.0 : std::min(1.0, (c.airbrakes_ - 0.8) * 5.0);
}
