/*
 * Turns the total-energy climb into a needle angle. shown() converts the unit, clamps and then
 * scales the climb; the table maps the result to degrees, which become radians for the needle.
 * initialize() stores the table and the limits before it places the needle at zero climb, since
 * that first lookup already needs them.
 */
#include "gauges/VskVariometer.h"

#include <cstdio>

#include "Amx.h"
#include "VskAircraft.h"
#include "VskFlightView.h"
#include "base/VskGauge.h"
#include "VskOptions.h"

VskVariometer::VskVariometer(NyxScene* scene) : VskInstrument(scene) {}

bool VskVariometer::initialize(char const* file, AmxPoint3f const& pos, double width, double height,
                               std::vector<double> const& args, std::vector<double> const& vals, double min,
                               double max) {
    AmxTab1 table;
    if (!VskGauge::makeTable(args, vals, table, "VskVariometer")) return false;
    if (!loadVisualModel(file, pos, width, height)) return false;
    table_ = table;
    min_value_ = min;
    max_value_ = max;
    needle_ = VskGauge::findNodeOf<NyxTransform>(this, "needle");
    if (!needle_) {
        std::fputs("VskVariometer error: couldn't find needle!\n", stderr);
        return false;
    }
    // Until the first drawn frame (the flight may start paused) the needle
    // reads no climb, not wherever the model left it.
    VskGauge::turnNeedle(needle_, table_.eval(shown(0.0, 0)) * Amx::deg_to_rad);
    return true;
}

double VskVariometer::shown(double climb, int units) const {
    // The limits apply after the conversion, so they are in the display unit, but before the
    // division: with units 1, a limit of 5 and a scale of 2, a climb of 3 m/s gives 5.83, then 5,
    // then 2.5.
    double v = units == 1 ? climb * 1.9438446603753485 : climb;
    if (v > max_value_) v = max_value_;
    // Crossed limits: the lower one wins.
    if (min_value_ > v) v = min_value_;
    return scale_ != 0 ? v / scale_ : v;
}

void VskVariometer::updateGfx(double, VskFlightView const& view) {
    VskAircraft const* a = view.viewedAircraft();
    if (!a || !needle_) return;
    VskGauge::turnNeedle(needle_, table_.eval(shown(a->te_vario_, view.options().units)) * Amx::deg_to_rad);
}
