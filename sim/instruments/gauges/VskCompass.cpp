/*
 * Turns the compass ring, looked up once in initialize(), to a new angle in every frame that has a
 * viewed aircraft.
 */
#include "gauges/VskCompass.h"

#include <cstdio>

#include "Amx.h"
#include "VskAircraft.h"
#include "VskFlightView.h"
#include "base/VskGauge.h"

VskCompass::VskCompass(NyxScene* scene) : VskInstrument(scene) {}

bool VskCompass::initialize(char const* file, AmxPoint3f const& pos, double size) {
    if (!loadVisualModel(file, pos, size, size)) return false;
    ring_ = VskGauge::findNodeOf<NyxTransform>(this, "compass_ring");
    if (!ring_) {
        std::fputs("VskCompass error: couldn't find compass ring!\n", stderr);
        return false;
    }
    return true;
}

void VskCompass::updateGfx(double, VskFlightView const& view) {
    VskAircraft const* a = view.viewedAircraft();
    if (!a || !ring_) return;
    AmxTransform3f m;
    // The minus sign turns the ring opposite to the aircraft: a heading of 90 degrees goes in as
    // -1.571 rad.
    m.rotateZ(VskGauge::matrixAngle(-a->heading_deg_ * Amx::deg_to_rad));
    ring_->setTransMatrix(m);
}
