#include "gauges/VskTurnSlipIndicator.h"

#include <algorithm>
#include <cmath>

#include "KbxLogger.h"
#include "NyxAnimationNode.h"
#include "VskAircraft.h"
#include "VskFlightView.h"
#include "base/VskGauge.h"

VskTurnSlipIndicator::VskTurnSlipIndicator(NyxScene* scene) : VskInstrument(scene) {
    name_ = "Turn & Slip Transform";
    turn_filter_.tau_ = 0.5;
    ball_filter_.tau_ = 1.0;
    ball_filter_.value_ = 0.5;
}

bool VskTurnSlipIndicator::initialize(char const* file, AmxPoint3f const& pos, double width, double height,
                                      double turn_seconds, double ball_scale) {
    if (!loadVisualModel(file, pos, width, height)) return false;
    needle_ = VskGauge::findNodeOf<NyxAnimationNode>(this, "needle control");
    if (!needle_) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "VskTurnSlipIndicator::initialize() failed: Missing needle in file %s",
                           file);
        return false;
    }
    ball_ = VskGauge::findNodeOf<NyxAnimationNode>(this, "ball control");
    if (!ball_) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "VskTurnSlipIndicator::initialize() failed: Missing ball in file %s",
                           file);
        return false;
    }
    turn_seconds_ = turn_seconds;
    ball_scale_ = ball_scale;
    // Until the first drawn frame both stand where their filters start:
    // no turn, the ball in the middle.
    needle_->setNormValue(needle_value_);
    ball_->setNormValue(ball_filter_.value_);
    return true;
}

void VskTurnSlipIndicator::updateGfx(double dt, VskFlightView const& view) {
    VskAircraft const* a = view.viewedAircraft();
    if (!a || dt < 1e-6) return;
    AmxVector3d const& f = a->force_sum_;
    // Without squares: a force of any size gives its direction.
    double const size = std::hypot(f.x, f.y, f.z);
    if (!(size >= 1e-6)) return;
    double const target = std::clamp((f.y / size * ball_scale_ + 1) * 0.5, 0.0, 1.0);
    ball_value_ = ball_filter_.eval(target, dt);
    ball_->setNormValue(ball_value_);
    // Far beyond any needle's end (a spin turns at some 200 degrees a
    // second): the lag is not fed numbers it cannot hold.
    double const rate = turn_filter_.eval(std::clamp(a->turn_rate_, -1000.0, 1000.0), dt);
    // A turn_seconds of 0 would divide by zero: the needle stays centred.
    double const full = turn_seconds_ > 0 ? 360.0 / turn_seconds_ : 0.0;
    needle_value_ = full > 0 ? std::clamp((rate / full + 1) * 0.5, 0.0, 1.0) : 0.5;
    needle_->setNormValue(needle_value_);
}
