/*
 * Converts the engine's angular speed to rpm, clamps it, looks up a needle angle in degrees and
 * hands it to the needle in radians. Both initialize() and updateGfx() go through shown(), so the
 * resting position and the running one follow the same limits and table. A missing aircraft or
 * engine leaves the needle as it was.
 */
#include "gauges/VskTachometer.h"

#include <algorithm>
#include <cstdio>
#include <numbers>

#include "Amx.h"
#include "VskAircraft.h"
#include "VskFlightView.h"
#include "base/VskGauge.h"
#include "engines/VskEngineModel.h"

VskTachometer::VskTachometer(NyxScene* scene) : VskInstrument(scene) { name_ = "Tachometer Transform"; }

bool VskTachometer::initialize(char const* file, AmxPoint3f const& pos, double width, double height,
                               std::vector<double> const& args, std::vector<double> const& vals, double min_rpm,
                               double max_rpm) {
    AmxTab1 table;
    // The table is built first and in a local, so rejected data returns before the model is loaded
    // or table_ changes.
    if (!VskGauge::makeTable(args, vals, table, "VskTachometer")) return false;
    if (!loadVisualModel(file, pos, width, height)) return false;
    table_ = table;
    min_rpm_ = min_rpm;
    max_rpm_ = max_rpm;
    needle_ = VskGauge::findNodeOf<NyxTransform>(this, "needle_xfm");
    if (!needle_) {
        std::fputs("VskTachometer error: couldn't find needle!\n", stderr);
        return false;
    }
    // Until the first drawn frame (the flight may start paused) the needle
    // shows a stopped engine, not wherever the model left it.
    VskGauge::turnNeedle(needle_, table_.eval(shown(0.0)) * Amx::deg_to_rad);
    return true;
}

double VskTachometer::shown(double omega) const {
    // 25 rad/s is 1500 / 6.283 = 238.7 rpm.
    double const rpm = 60.0 * omega / (2.0 * std::numbers::pi);
    return std::min(max_rpm_, std::max(min_rpm_, rpm));
}

void VskTachometer::updateGfx(double, VskFlightView const& view) {
    VskAircraft const* a = view.viewedAircraft();
    if (!a || !a->engine_ || !needle_) return;
    VskGauge::turnNeedle(needle_, table_.eval(shown(a->engine_->omega_)) * Amx::deg_to_rad);
}
