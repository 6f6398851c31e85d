#include "control/VskInertiaFilter.h"

#include <cmath>
#include <iostream>
#include <limits>

#include "Amx.h"

namespace {

// The whole turns of 2h to take off x (negative: to add) to bring it into
// [-h, h]: off while x is above h, on while it is below -h. Counted in one go,
// so a huge value cannot keep a loop spinning.
double turnsOver(double x, double h) {
    if (!std::isfinite(x)) return 0.0;
    double const turn = 2.0 * h;
    double k = 0.0;
    if (x > h) k = std::ceil((x - h) / turn);
    else if (x < -h) k = -std::ceil((-h - x) / turn);
    // Rounding of the count may leave one turn to go.
    if (x - k * turn > h) k += 1.0;
    else if (x - k * turn < -h) k -= 1.0;
    return k * turn;
}

}  // namespace

void VskInertiaFilter::reset(double x) {
    position_ = x;
    velocity_ = 0.0;
}

double VskInertiaFilter::eval(double target, double dt) {
    double p = position_;
    double v = velocity_;
    double const accel = max_accel_;

    if (wrap_angle_) {
        double const h = use_degrees_ ? 180.0 : Amx::pi;
        // The target goes within half a turn of the output, then the output
        // itself into [-h, h].
        target -= turnsOver(target - p, h);
        p -= turnsOver(p, h);
        position_ = p;
    }

    double a = p > target ? -accel : accel;
    std::ostream* dbg = debug_ ? &std::cerr : nullptr;
    if (dbg) *dbg << " trgt=" << target << " a=" << a << " v=" << v << " vmax=" << max_speed_;

    if (v > max_speed_) {
        v = max_speed_;
        a = 0.0;
    } else if (v < -max_speed_) {
        v = -max_speed_;
        a = 0.0;
    }
    velocity_ = v;

    double const dx = target - p;
    double bx;
    if (accel > 0.0)
        bx = v * v / (2.0 * accel);
    else  // no braking possible: any motion never stops
        bx = v != 0.0 ? std::numeric_limits<double>::infinity() : 0.0;
    if (dbg) *dbg << " a2=" << a << " v2=" << v << " dx=" << dx << " bx=" << bx;

    if (bx > dx && target > p) {
        a = -accel;
        if (dbg) *dbg << " brake1 " << a;
    } else if (bx > -dx && p > target) {
        a = accel;
        if (dbg) *dbg << " brake2 " << a;
    }

    double const old = p;
    v += a * dt;
    p += v * dt;
    velocity_ = v;
    position_ = p;
    if (dbg) *dbg << " a3=" << a << " v=" << v << " p=" << p;

    if (std::fabs(p - old) > std::fabs(target - old)) {
        position_ = target;
        velocity_ = 0.0;
    }
    if (dbg) *dbg << " p2=" << position_ << "\n";
    return position_;
}
