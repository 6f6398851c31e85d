/*
 * Computes a controller output from proportional, integral and derivative parts: eval builds it
 * whole, advEval adds a change to the previous output. Both filter the derivative input and shift
 * it through d_curr_ and d_prev_, so call one of them once per time step. Changing form needs a
 * fresh start, since accum_ means something else in each.
 */
#include "control/VskPIDControl.h"

VskPIDControl::VskPIDControl() {
    reset();
    d_filter_.tau_ = 0.0025;
    kp_ = 1.0;
    ti_ = 1.0;
    td_ = 0.25;
    u_max_ = 1.0;
    u_min_ = -1.0;
    b_weight_ = 1.0;
    c_weight_ = 0.0;
    use_p_ = true;
    use_i_ = true;
    use_d_ = true;
}

void VskPIDControl::reset() {
    accum_ = 0.0;
    last_bias_ = 0.0;
    last_error_ = 0.0;
    d_curr_ = 0.0;
    d_prev_ = 0.0;
    d_filter_.value_ = 0.0;
}

void VskPIDControl::setPrevU(double u) {
    reset();
    accum_ = u;
}

void VskPIDControl::startIncremental(double u, double e) {
    setPrevU(u);
    last_error_ = e;
    d_filter_.value_ = e;
    d_curr_ = d_prev_ = e;
}

namespace {

// Gains that divide by the step or the integral time: 0 when either is not
// positive, so a bad step never turns the output into NaN.
double integralGain(double kp, double ti, double dt) { return dt > 0.0 && ti > 0.0 ? dt * kp / ti : 0.0; }
double derivativeGain(double kp, double td, double dt) { return dt > 0.0 ? kp * td / dt : 0.0; }

}  // namespace

double VskPIDControl::eval(double r, double y, double bias, double dt) {
    double const e = r - y;
    double const ep = b_weight_ * r - y;
    // With c_weight_ 0 this is -y, so a setpoint jump causes no derivative kick.
    double const ed = c_weight_ * r - y;
    double const f = d_filter_.eval(ed, dt);

    double const p = use_p_ ? kp_ * ep : 0.0;
    double const i = use_i_ ? accum_ + integralGain(kp_, ti_, dt) * e : 0.0;
    double const d = use_d_ ? derivativeGain(kp_, td_, dt) * (f - d_curr_) : 0.0;

    double u = p + i + d + bias;
    // Limiting keeps the old accum_: u = 1.3 with u_max_ 1 returns 1 and discards i.
    if (u > u_max_)
        u = u_max_;
    else if (u < u_min_)
        u = u_min_;
    else
        accum_ = i;

    d_prev_ = d_curr_;
    d_curr_ = f;
    last_error_ = ep;
    last_bias_ = bias;
    return u;
}

double VskPIDControl::advEval(double e, double u_cur, double, double dt) {
    double const f = d_filter_.eval(e, dt);

    double du = 0.0;
    if (use_p_) du += kp_ * (e - last_error_);
    if (use_i_) du += integralGain(kp_, ti_, dt) * e;
    if (use_d_) du += derivativeGain(kp_, td_, dt) * (f - 2.0 * d_curr_ + d_prev_);

    // The error history below still advances after a drop, so the lost proportional change is not
    // retried.
    if (du > u_max_ - u_cur || du < u_min_ - u_cur) du = 0.0;

    double const u = accum_ + du;
    accum_ = u;
    d_prev_ = d_curr_;
    d_curr_ = f;
    last_error_ = e;
    return u;
}
