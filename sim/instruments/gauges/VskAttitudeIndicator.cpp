/*
 * Shows pitch as a shift of one model node and bank as a turn of another. initialize() succeeds
 * only when it has found both nodes; updateGfx() then sets them afresh from the viewed aircraft,
 * with no lag and no state carried between frames.
 */
#include "gauges/VskAttitudeIndicator.h"

#include <algorithm>
#include <cstdio>

#include "Amx.h"
#include "VskAircraft.h"
#include "VskFlightView.h"
#include "base/VskGauge.h"

VskAttitudeIndicator::VskAttitudeIndicator(NyxScene* scene) : VskInstrument(scene) {
    name_ = "AttitudeIndicator Transform";
}

bool VskAttitudeIndicator::initialize(char const* file, AmxPoint3f const& pos, double width, double height) {
    if (!loadVisualModel(file, pos, width, height)) return false;
    pitch_transform_ = VskGauge::findNodeOf<NyxTransform>(this, "pitch transform");
    if (!pitch_transform_) {
        std::fputs("VskAttitudeIndicator error: couldn't find pitch transform!\n", stderr);
        return false;
    }
    roll_transform_ = VskGauge::findNodeOf<NyxTransform>(this, "roll transform");
    if (!roll_transform_) {
        std::fputs("VskAttitudeIndicator error: couldn't find roll transform!\n", stderr);
        return false;
    }
    return true;
}

void VskAttitudeIndicator::updateGfx(double, VskFlightView const& view) {
    VskAircraft const* a = view.viewedAircraft();
    if (!a) return;
    // The clamp works in degrees. With the default limits and scale, a pitch of 45 degrees is held
    // to 30, or 0.524 rad, which moves the card by 0.157 face units; a NaN pitch lands on
    // min_pitch_.
    double const deg = std::min(max_pitch_, std::max(min_pitch_, a->pitch_ * Amx::rad_to_deg));
    if (pitch_transform_) {
        AmxTransform3f m;
        m.setTranslate(0.0f, 0.0f, static_cast<float>(deg * Amx::deg_to_rad * pitch_scale_));
        pitch_transform_->setTransMatrix(m);
    }
    VskGauge::turnNeedle(roll_transform_, -a->roll_);
}

void VskAttitudeIndicator::mouseClick(int, int, int, NyxNode* node) {
    std::fprintf(stderr, "AttitudeIndicator clicked! (%s)\n", node ? node->name_.c_str() : "");
}
