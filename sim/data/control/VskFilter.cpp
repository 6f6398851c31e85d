/*
 * Steps a first-order lag implicitly, so a large dt approaches x without overshoot.
 */
#include "control/VskFilter.h"

double VskFilter::eval(double x, double dt) {
    if (!(tau_ > 0.0)) {
        value_ = x;
        return value_;
    }
    if (!(dt > 0.0)) return value_;
    double const k = dt / tau_;
    value_ = value_ / (1.0 + k) + k * x / (1.0 + k);
    return value_;
}
