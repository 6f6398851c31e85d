/*
 * Turns the needle of an airspeed dial. On each frame the viewed aircraft's eas_ is converted to
 * the chosen unit, reduced for oblique flow, held between the speed limits and looked up in the
 * table that initialize stored, which gives degrees.
 */
#include "gauges/VskAirspeedInd.h"

#include <algorithm>
#include <cstdio>

#include "Amx.h"
#include "VskAircraft.h"
#include "VskConstants.h"
#include "VskFlightView.h"
#include "base/VskGauge.h"
#include "VskOptions.h"

VskAirspeedInd::VskAirspeedInd(NyxScene* scene) : VskInstrument(scene) { name_ = "Airspeed Transform"; }

bool VskAirspeedInd::initialize(char const* file, AmxPoint3f const& pos, double width, double height,
                                std::vector<double> const& args, std::vector<double> const& vals, double min_speed,
                                double max_speed) {
    AmxTab1 table;
    // Checked before the model is loaded, so a refused table leaves no nodes behind.
    if (!VskGauge::makeTable(args, vals, table, "VskAirspeedInd")) return false;
    if (!loadVisualModel(file, pos, width, height)) return false;
    table_ = table;
    min_speed_ = min_speed;
    max_speed_ = max_speed;
    needle_ = VskGauge::findNodeOf<NyxTransform>(this, "needle");
    if (!needle_) {
        std::fputs("VskAirspeedInd error: couldn't find needle!\n", stderr);
        return false;
    }
    return true;
}

double VskAirspeedInd::indicatedSpeed(double eas, double alpha, double beta, int units) {
    double const v = eas * (units == 1 ? Vsk::ms2kts : Vsk::ms2kmh);
    double const a2 = alpha * alpha, b2 = beta * beta;
    // Fourth powers keep the loss small near straight flow and equal for either sign: alpha 0.5
    // and beta 0 divide by 1.0625, so 100 shows as about 94.1.
    return v / ((1.0 + a2 * a2) * (1.0 + b2 * b2));
}

void VskAirspeedInd::updateGfx(double, VskFlightView const& view) {
    VskAircraft const* a = view.viewedAircraft();
    if (!a) return;
    double v = indicatedSpeed(a->eas_, a->alpha_, a->beta_, view.options().units);
    v = std::min(max_speed_, std::max(min_speed_, v));
    VskGauge::turnNeedle(needle_, table_.eval(v) * Amx::deg_to_rad);
}
