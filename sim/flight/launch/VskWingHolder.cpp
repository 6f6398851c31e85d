#include "launch/VskWingHolder.h"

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
