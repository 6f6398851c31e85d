/*
 * Bends a chain of model segments to show sideslip and airspeed. initialize() collects the
 * segments that exist, and in each frame blow() gives all of them a value: one fixed value at low
 * speed, otherwise values made from the sideslip and a running sine. phase_ carries the sine on
 * from frame to frame.
 */
#include "gauges/VskYawString.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "KbxLogger.h"
#include "NyxLinearControl.h"
#include "VskAircraft.h"
#include "VskFlightView.h"
#include "base/VskGauge.h"

VskYawString::VskYawString(NyxScene* scene) : VskInstrument(scene) {
    name_ = "Yaw string Transform";
    // A thread on the canopy has no place in the dock.
    dockable_ = false;
}

bool VskYawString::initialize(char const* file, AmxPoint3f const& pos, double length, int count) {
    position_ = pos;
    length_ = length;
    if (!loadVisualModel(file, pos, length, length)) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "VskYawString: couldn't open 3D model: %s", file);
        return false;
    }
    for (int i = 1; i <= count; ++i) {
        std::string const name = "yaw string " + std::to_string(i);
        if (auto* segment = VskGauge::findNodeOf<NyxLinearControl>(this, name.c_str())) segments_.push_back(segment);
    }
    return true;
}

void VskYawString::blow(double tas, double beta, double dt) {
    // The negated test sends a NaN airspeed into this branch too.
    if (!(tas > 5.5)) {
        // Too slow to lift the thread: it lies in a loose curl.
        for (auto const& s : segments_) s->setAbsValue(0.1);
        return;
    }
    double const s = std::min(tas, 33.333333333333336);
    phase_ += 5.0 * s * dt;
    while (phase_ > 2 * std::numbers::pi) phase_ -= 2 * std::numbers::pi;
    double const flutter = 0.0005 * s * std::sin(phase_);
    int const n = static_cast<int>(segments_.size());
    std::vector<double> values(segments_.size(), 0.0);
    // For small angles the second term nearly equals beta and doubles the bend (0.1 gives -0.2);
    // for large ones it fades (2 gives -2.12).
    if (n > 0) values[0] = -(beta + beta / (1 + std::pow(beta, 4)));
    // Counted from the end of the list: of six segments, indices 2 and 4 flutter. The bounds test
    // covers shorter lists.
    for (int i : {n - 4, n - 2})
        if (i >= 0 && i < n) values[i] = flutter;
    for (int i = 0; i < n; ++i) segments_[i]->setAbsValue(values[i]);
}

void VskYawString::updateGfx(double dt, VskFlightView const& view) {
    VskAircraft const* a = view.viewedAircraft();
    if (!a) return;
    blow(a->tas_, a->beta_, dt);
}
