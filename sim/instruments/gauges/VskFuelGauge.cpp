/*
 * Feeds the ratio of fuel mass to capacity to an animation node. initialize() looks the node up,
 * and updateGfx() passes the mass model's two figures through fraction() in each frame; without an
 * aircraft or a mass model the needle keeps its last value.
 */
#include "gauges/VskFuelGauge.h"

#include <algorithm>
#include <cstdio>

#include "NyxAnimationNode.h"
#include "VskAircraft.h"
#include "VskFlightView.h"
#include "base/VskGauge.h"
#include "mass/VskAircraftMass.h"

VskFuelGauge::VskFuelGauge(NyxScene* scene) : VskInstrument(scene) { name_ = "Fuel Transform"; }

bool VskFuelGauge::initialize(char const* file, AmxPoint3f const& pos, double width, double height) {
    if (!loadVisualModel(file, pos, width, height)) return false;
    needle_ctl_ = VskGauge::findNodeOf<NyxAnimationNode>(this, "needle_ctl");
    if (!needle_ctl_) {
        std::fputs("VskFuelGauge error: couldn't find needle!\n", stderr);
        return false;
    }
    return true;
}

double VskFuelGauge::fraction(double fuel, double capacity) {
    // Aircraft without tanks have no capacity: an empty gauge, not 0/0.
    if (!(capacity > 0.0)) return 0.0;
    double const r = fuel / capacity;
    // 30 of 40 gives 0.75, while 44 of 40 is held to 1.
    return r < 0.0 ? 0.0 : std::min(1.0, r);
}

void VskFuelGauge::updateGfx(double, VskFlightView const& view) {
    VskAircraft const* a = view.viewedAircraft();
    if (!needle_ctl_ || !a || !a->mass_model_) return;
    needle_ctl_->setNormValue(fraction(a->mass_model_->fuel_mass_, a->mass_model_->fuel_capacity_));
}
