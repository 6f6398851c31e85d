/*
 * Turns the viewed aircraft's altitude above a reference into the angles of two or three needles.
 * In each frame the altitude, less the reference elevation and the pressure offset, goes through
 * indicated() to become one whole number in the display unit, and every needle angle is derived
 * from it. A click stores the mouse position that the following drag measures from, and the drag
 * shifts the offset used in the next frame.
 */
#include "gauges/VskAltimeter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "VskAircraft.h"
#include "VskConstants.h"
#include "VskFlightView.h"
#include "base/VskGauge.h"
#include "VskOptions.h"

namespace {
// One turn of a needle per ten of its units.
constexpr double tenth_turn = 0.6283185307179586;
}  // namespace

VskAltimeter::VskAltimeter(NyxScene* scene) : VskInstrument(scene) { name_ = "Altimeter Transform"; }

bool VskAltimeter::initialize(char const* file, AmxPoint3f const& pos, double width, double height) {
    if (!loadVisualModel(file, pos, width, height)) return false;
    hundred_needle_ = VskGauge::findNodeOf<NyxTransform>(this, "hundred needle");
    if (!hundred_needle_) {
        std::fputs("VskAltimeter error: couldn't find hundred needle!\n", stderr);
        return false;
    }
    thousand_needle_ = VskGauge::findNodeOf<NyxTransform>(this, "thousand needle");
    if (!thousand_needle_) {
        std::fputs("VskAltimeter error: couldn't find thousand needle!\n", stderr);
        return false;
    }
    ten_thousand_needle_ = VskGauge::findNodeOf<NyxTransform>(this, "ten thousand needle");
    return true;
}

int VskAltimeter::indicated(double height, int units) {
    // Held where the needles still turn apart and the integers hold feet:
    // a state far out of range must not make the conversions undefined.
    if (std::isnan(height)) return 0;
    height = std::clamp(height, -max_height, max_height);
    // The cast drops the fraction towards zero, so 1234.9 gives 1234 and -0.5 gives 0; feet are
    // then worked out from the whole metres.
    int h = static_cast<int>(height);
    if (units == 1) h = static_cast<int>(h * Vsk::meter2feet);
    return h;
}

void VskAltimeter::updateGfx(double, VskFlightView const& view) {
    VskAircraft const* a = view.viewedAircraft();
    if (!a) return;
    double const height = a->alt_ - (a->qfe_elevation_ + pressure_offset_);
    // No number: the needles stay where they are.
    if (std::isnan(height)) return;
    int const h = indicated(height, view.options().units);
    // At h = 1234 the needles stand at 2.34, 1.234 and 0.1234 tenths of a turn, about 84, 44 and 4
    // degrees.
    VskGauge::turnNeedle(hundred_needle_, (h % 1000) / 100.0 * tenth_turn);
    VskGauge::turnNeedle(thousand_needle_, h / 1000.0 * tenth_turn);
    if (ten_thousand_needle_) VskGauge::turnNeedle(ten_thousand_needle_, h / 10000.0 * tenth_turn);
}

void VskAltimeter::mouseClick(int x, int, int, NyxNode* node) {
    std::fprintf(stderr, "Altimeter clicked! (%s)\n", node ? node->name_.c_str() : "");
    last_mouse_x_ = x;
}

void VskAltimeter::mouseDrag(int x, int, NyxNode*) {
    pressure_offset_ += 5.0 * (x - last_mouse_x_);
    // Moving the start point along makes the steps add up to the distance dragged.
    last_mouse_x_ = x;
}
