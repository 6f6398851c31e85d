#include "launch/VskWingHolder.h"

#include <algorithm>

#include "VskAircraft.h"

VskWingHolder::VskWingHolder() {
    pid_.kp_ = 4.0;
    pid_.ti_ = 10.0;
    pid_.td_ = 1.0;
}

void VskWingHolder::update(double dt, VskAircraft& glider) {
    if (glider.v_abs_ >= let_go_speed) {
        release(glider);
        return;
    }
    if (!holding_) {
        // A wing may already hang down: the push starts as its bank asks.
        // Met as a sudden step, the derivative's kick was dropped at the
        // limit and the rest of it pushed the wing further down.
        pid_.startIncremental(std::clamp(pid_.kp_ * glider.roll_, pid_.u_min_, pid_.u_max_), glider.roll_);
        roll_output_ = pid_.accum_;
    }
    double const u = pid_.advEval(glider.roll_, roll_output_, 0.0, dt);
    roll_output_ = u;
    glider.ext_moment_.set(-1000.0 * u, 0.0, 0.0);
    holding_ = true;
}

void VskWingHolder::release(VskAircraft& glider) {
    if (!holding_) return;
    holding_ = false;
    glider.ext_moment_.set(0.0, 0.0, 0.0);
}
