/*
 * Maps a piston engine's oil temperature linearly onto the position of an animation node.
 * initialize() stores the dial's limits and looks up the needle, and fraction() applies those
 * limits in each frame that has an aircraft with such an engine.
 */
#include "gauges/VskOilTempGauge.h"

#include <cstdio>

#include "NyxAnimationNode.h"
#include "VskAircraft.h"
#include "VskFlightView.h"
#include "base/VskGauge.h"
#include "engines/VskCombustionEngine.h"

VskOilTempGauge::VskOilTempGauge(NyxScene* scene) : VskInstrument(scene) { name_ = "OilTemp Transform"; }

bool VskOilTempGauge::initialize(char const* file, AmxPoint3f const& pos, double width, double height,
                                 double min_temp, double max_temp) {
    if (!loadVisualModel(file, pos, width, height)) return false;
    min_temp_ = min_temp;
    max_temp_ = max_temp;
    needle_ = VskGauge::findNodeOf<NyxAnimationNode>(this, "needle_ctl");
    if (!needle_) {
        std::fputs("VskOilTempGauge error: couldn't find needle!\n", stderr);
        return false;
    }
    return true;
}

double VskOilTempGauge::fraction(double temperature) const {
    // With the default limits, 353.15 K gives 40 / 80 = 0.5.
    double const x = (temperature - min_temp_) / (max_temp_ - min_temp_);
    // Equal limits at exactly that temperature give 0/0: the cold end.
    if (!(x > 0.0)) return 0.0;
    return x > 1.0 ? 1.0 : x;
}

void VskOilTempGauge::updateGfx(double, VskFlightView const& view) {
    VskAircraft const* a = view.viewedAircraft();
    if (!a || !needle_) return;
    // Only a piston engine has oil to show; other engines leave the needle.
    auto const* engine = dynamic_cast<VskCombustionEngine const*>(a->engine_);
    // dynamic_cast turns a null engine_ into null as well, so this test also covers an aircraft
    // without an engine.
    if (!engine) return;
    needle_->setNormValue(fraction(engine->oil_temperature_));
}
