// The aircraft's side of its flight log: the record it writes.

#include <algorithm>
#include <cmath>

#include "Amx.h"
#include "KbxLogger.h"
#include "VskAircraft.h"
#include "VskAircraftControls.h"
#include "VskFlightContext.h"
#include "VskSimClock.h"
#include "engines/VskEngineModel.h"
#include "hooks/VskFlightLogHook.h"
#include "hooks/VskTowHook.h"
#include "mass/VskAircraftMass.h"

namespace {

// v limited to [lo, hi] times scale, truncated; 0 for a value that is no number.
int scaled(double v, double lo, double hi, double scale) {
    if (!std::isfinite(v)) return 0;
    return static_cast<int>(std::clamp(v, lo, hi) * scale);
}

}  // namespace

void VskAircraft::fillFlightLogRecord(VskFlightContext const& context, VskFlightLogRecord& r) const {
    r = VskFlightLogRecord();
    r.time_ = static_cast<float>(Vsk::sim_time / 1000.0);
    r.latitude_ = lat_;
    r.longitude_ = lon_;
    r.altitude_ = alt_;
    r.roll_ = static_cast<float>(roll_ * Amx::rad_to_deg);
    r.pitch_ = static_cast<float>(pitch_ * Amx::rad_to_deg);
    r.heading_ = static_cast<float>(heading_ * Amx::rad_to_deg);
    std::uint16_t flags = 0;
    if (controls_) {
        VskAircraftControls const& c = *controls_;
        r.elevator_ = static_cast<std::int8_t>(scaled(c.elevator_ + c.elevator_trim_, -1.0, 1.0, 127.0));
        r.ailerons_ = static_cast<std::int8_t>(scaled(c.ailerons_, -1.0, 1.0, 127.0));
        r.rudder_ = static_cast<std::int8_t>(scaled(c.rudder_, -1.0, 1.0, 127.0));
        r.flaps_ = static_cast<std::uint8_t>(scaled(c.flaps_, 0.0, 1.0, 255.0));
        r.throttle_ = static_cast<std::uint8_t>(scaled(c.throttle_, 0.0, 1.0, 255.0));
        r.airbrakes_ = static_cast<std::uint8_t>(scaled(c.airbrakes_, 0.0, 1.0, 255.0));
        if (c.gear_down_) flags |= VskFlightLogRecord::gear_down;
        if (c.engine_extended_) flags |= VskFlightLogRecord::engine_extended;
        if (c.open_water_valves_ != 0) flags |= VskFlightLogRecord::water_dumping;
        if (c.spare_switch_) flags |= VskFlightLogRecord::spare_switch;
    }
    // No tanks: no water, rather than 0/0.
    if (mass_model_ && mass_model_->water_capacity_ > 0.0)
        r.water_ = static_cast<std::uint8_t>(
            scaled(mass_model_->water_mass_ / mass_model_->water_capacity_, 0.0, 1.0, 255.0));
    if (engine_ && engine_->power_ > 0.0) flags |= VskFlightLogRecord::engine_on;
    if (tow_hook_ && tow_hook_->attached_) flags |= VskFlightLogRecord::aerotow;
    if (winch_hook_ && winch_hook_->attached_) flags |= VskFlightLogRecord::winch;
    if (context.thermalsShown()) flags |= VskFlightLogRecord::thermals_shown;
    r.flags_ = flags;
}

bool VskAircraft::writeFlightLog(VskFlightContext const& context) {
    if (!flight_log_ || !flight_log_->isOpen()) return false;
    VskFlightLogRecord r;
    fillFlightLogRecord(context, r);
    return flight_log_->writeRecord(r);
}
